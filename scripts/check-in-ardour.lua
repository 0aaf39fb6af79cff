-- Run by scripts/check-in-ardour.sh through ardour7-lua, with the Dummy backend: makes a
-- session with one stereo track, records SECONDS of the backend's generated input onto it
-- (the shell script then replaces the take's files with its test signal), puts the
-- plugin on the track with a factory preset and saves. Prints what the shell script reads
-- (lines starting "check:"), and how Ardour automates the plugin's model port.
--   CHECK_DIR, CHECK_NAME   where the session goes (the folder is made anew)
--   CHECK_PRESET            the preset's label
--   CHECK_SECONDS           length of the take
local dir = assert(os.getenv("CHECK_DIR"))
local name = assert(os.getenv("CHECK_NAME"))
local presetLabel = assert(os.getenv("CHECK_PRESET"))
local seconds = tonumber(os.getenv("CHECK_SECONDS") or "6")
local uri = "urn:ondrel:delay-stereo"

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
backend:set_device_name("Sine Wave")
assert(AudioEngine:start(false) == 0, "the Dummy backend does not start")
assert(create_session(dir, name, 48000), "cannot create the session")
local rate = Session:nominal_sample_rate()

local tracks = Session:new_audio_track(2, 2, nil, 1, "take", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front():to_track()
assert(not track:isnil(), "no track")

-- Record from the playhead at 0.
track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:goto_start(false)
ARDOUR.LuaAPI.usleep(200000)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(math.floor((seconds + 0.5) * 1000000))
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(1000000)
Session:disable_record(false, false)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)

local regions = {}
for r in track:playlist():region_list():iter() do regions[#regions + 1] = r end
assert(#regions == 1, "the take left " .. #regions .. " regions")
local region = regions[1]:to_audioregion()
local position = region:position():samples()
local length = region:length():samples()
print(string.format("check: region position %d start %d length %d", position, region:start():samples(), length))
for c = 0, region:n_channels() - 1 do
  print("check: source " .. region:source(c):name())
end

-- The region's de-click fades would shape the test signal: off.
region:set_fade_in_active(false)
region:set_fade_out_active(false)

-- The export takes the session range: the take, from its first sample to its last.
local range = Session:locations():session_range_location()
assert(range, "the take set no session range")
range:set(region:position(), region:position() + region:length())
print(string.format("check: session range %d to %d", range:start():samples(), range:_end():samples()))

-- The plugin after the take, so that nothing of the recording pass is in its lines.
local processor = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
assert(not processor:isnil(), "Ardour finds no " .. uri .. " (LV2_PATH?)")
assert(track:to_route():add_processor_by_index(processor, 0, nil, true) == 0, "cannot add the plugin")
local plugin = processor:to_insert():plugin(0)
local info = plugin:get_info()
local presets = 0
for _ in info:get_presets(false):iter() do presets = presets + 1 end
print(string.format("check: %s by %s, filed under %s, %d presets", plugin:name(), plugin:maker(), info.category,
                    presets))
-- The labels Ardour keeps for each enumerated control (it keys them by label).
local counts = {}
for i = 0, plugin:parameter_count() - 1 do
  local _, described = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
  local n = 0
  for _ in pairs(ARDOUR.LuaAPI.desc_scale_points(described[2])) do n = n + 1 end
  if n > 0 then counts[#counts + 1] = described[2].label .. " " .. n end
end
print("check: scale points: " .. table.concat(counts, ", "))

local preset = plugin:preset_by_label(presetLabel)
assert(preset and preset.valid, "no preset " .. presetLabel)
assert(plugin:load_preset(preset), "the preset does not load")
print("check: preset " .. preset.label .. " " .. preset.uri)
-- The panner would weigh left and right: with it bypassed, the track's outputs are the
-- plugin's.
track:to_route():panner_shell():set_bypassed(true)

-- Automation of the model port (control 0): Ardour interpolates it linearly unless the
-- lane is switched to Discrete (only lv2:toggled ports start Discrete in Ardour 7).
local list, control, descriptor = ARDOUR.LuaAPI.plugin_automation(processor, 0)
control:add(Temporal.timepos_t(0), 0, false, true)
control:add(Temporal.timepos_t(rate), 5, false, true)
local half = Temporal.timepos_t(rate / 2)
print(string.format("check: model automation from 0 to 5 over 1 s (enumeration %s): at 0.5 s %g as Ardour starts it",
                    tostring(descriptor.enumeration), control:eval(half)))
control:set_interpolation(Evoral.InterpolationStyle.Discrete)
print(string.format("check: model automation with the lane Discrete: at 0.5 s %g, at 0.999 s %g, at 1 s %g",
                    control:eval(half), control:eval(Temporal.timepos_t(rate * 999 / 1000)),
                    control:eval(Temporal.timepos_t(rate))))
-- The export plays the preset alone: the points go (the lane was never switched to play).
control:clear(Temporal.timepos_t(0), Temporal.timepos_t(2 * rate))

Session:save_state("", false, false, false, false, false)
close_session()
print("check: saved")
