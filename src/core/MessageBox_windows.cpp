// The "Serious error" box on Windows: a dialog built in memory and run modally on the
// reporting thread, without an owner window. It uses USER32 and GDI32 only (no resource
// script, no common controls), so the DLL carries everything it needs.
#include "core/MessageBox.h"

#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace core::detail {

namespace {

constexpr WORD kTextId = 29639;
constexpr WORD kIconId = 7168;
constexpr WORD kButtonId = IDCANCEL; // the default button: Enter and Escape both send it

// Popup, visible, caption, system menu, centred, modal frame, font given in the template.
constexpr DWORD kDialogStyle = 0x90C808C0;
static_assert(kDialogStyle == (WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFONT),
              "dialog style bits");

// Layout, in pixels unless named otherwise.
constexpr int kMargin = 16;             // above the text and icon, and around the measuring area
constexpr int kIconLeft = 24;           // icon's left edge
constexpr int kTextLeftGap = 48;        // text's left edge = icon width + this
constexpr int kMinTextWidth = 350;      // a short text still gets a wide, calm box
constexpr int kMinTextHeight = 60;
constexpr int kTextPaddingWidth = 60;   // text control width = max(350, measured) + this
constexpr int kTextPaddingHeight = 40;  // text control height = max(60, measured) + this
constexpr int kDialogExtraWidth = 116;  // dialog width = max(350, measured) + icon width + this
constexpr int kButtonWidth = 95;
constexpr int kButtonHeight = 24;
constexpr int kBottomGapUnits = 4;      // dialog units below the button and right of it

// SPI_GETNONCLIENTMETRICS is asked for the full Vista-and-later structure.
constexpr UINT kNonClientMetricsSize = 504;
static_assert(sizeof(NONCLIENTMETRICSW) == kNonClientMetricsSize, "NONCLIENTMETRICSW with iPaddedBorderWidth");

// Commands that end the dialog: IDOK, IDCANCEL and IDIGNORE.
bool endsDialog(int inCommand) { return inCommand == 1 || inCommand == 2 || inCommand == 5; }

// Everything the dialog procedure needs, reached through the dialog's DWLP_USER slot and
// the icon control's GWLP_USERDATA slot.
struct DialogContext {
    HICON icon;         // the exclamation icon, drawn by the subclassed icon control
    SIZE iconSize;      // its size in pixels
    HBRUSH windowBrush; // window colour: the upper part and the static controls' background
    HFONT font;         // the message font, applied to every control
    WNDPROC iconProc;   // the icon control's own window procedure
};

// The GDI and USER objects of one box, released in every return path.
struct BoxResources {
    HBRUSH windowBrush = nullptr;
    HICON icon = nullptr;
    HFONT font = nullptr;
    HDC screen = nullptr;

    BoxResources() = default;
    BoxResources(const BoxResources&) = delete;
    BoxResources& operator=(const BoxResources&) = delete;
    ~BoxResources()
    {
        if (screen)
            DeleteDC(screen);
        if (windowBrush)
            DeleteObject(windowBrush);
        if (icon)
            DestroyIcon(icon);
        if (font)
            DeleteObject(font);
    }
};

// The texts are taken byte by byte as Latin-1, as the template's title is.
std::wstring widen(const std::string& inText)
{
    std::wstring out;
    out.reserve(inText.size());
    for (unsigned char c : inText)
        out.push_back(static_cast<wchar_t>(c));
    return out;
}

SIZE iconSizeOf(HICON inIcon)
{
    SIZE size{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
    ICONINFO info{};
    if (!GetIconInfo(inIcon, &info))
        return size;
    BITMAP bitmap{};
    // Without a colour bitmap the mask holds the AND and XOR halves one above the other.
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap))
        size = {bitmap.bmWidth, bitmap.bmHeight};
    else if (info.hbmMask && GetObjectW(info.hbmMask, sizeof(bitmap), &bitmap))
        size = {bitmap.bmWidth, bitmap.bmHeight / 2};
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return size;
}

// An extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items), written
// as the sequence of 16-bit words the dialog manager reads.
class DialogTemplate {
public:
    void word(WORD inValue) { mWords.push_back(inValue); }
    void dword(DWORD inValue)
    {
        word(LOWORD(inValue));
        word(HIWORD(inValue));
    }
    void coordinate(int inValue) { word(static_cast<WORD>(static_cast<short>(inValue))); }
    void text(const std::wstring& inText)
    {
        for (wchar_t c : inText)
            word(static_cast<WORD>(c));
        word(0);
    }
    // Items start on 32-bit boundaries (the buffer itself is suitably aligned).
    void alignToDword()
    {
        if (mWords.size() % 2 != 0)
            word(0);
    }
    // One control of a predefined class, named by its class atom.
    void item(DWORD inStyle, int inX, int inY, int inWidth, int inHeight, WORD inId, WORD inClassAtom,
              const std::wstring& inTitle)
    {
        alignToDword();
        dword(0); // help id
        dword(0); // extended style
        dword(inStyle);
        coordinate(inX);
        coordinate(inY);
        coordinate(inWidth);
        coordinate(inHeight);
        dword(inId);
        word(0xFFFF);
        word(inClassAtom);
        text(inTitle);
        word(0); // no creation data
    }
    const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(mWords.data()); }

private:
    std::vector<WORD> mWords;
};

constexpr WORD kButtonClassAtom = 0x0080;
constexpr WORD kStaticClassAtom = 0x0082;

// The icon control paints nothing but the icon, at its top-left corner.
LRESULT CALLBACK iconControlProc(HWND inWindow, UINT inMessage, WPARAM inWParam, LPARAM inLParam)
{
    auto* context = reinterpret_cast<DialogContext*>(GetWindowLongPtrW(inWindow, GWLP_USERDATA));
    if (inMessage == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(inWindow, &paint);
        DrawIconEx(dc, 0, 0, context->icon, context->iconSize.cx, context->iconSize.cy, 0, nullptr, DI_NORMAL);
        EndPaint(inWindow, &paint);
        return 0;
    }
    return CallWindowProcW(context->iconProc, inWindow, inMessage, inWParam, inLParam);
}

INT_PTR CALLBACK dialogProc(HWND inDialog, UINT inMessage, WPARAM inWParam, LPARAM inLParam)
{
    if (inMessage == WM_INITDIALOG) {
        SetWindowLongPtrW(inDialog, DWLP_USER, inLParam);
        auto* context = reinterpret_cast<DialogContext*>(inLParam);
        // The context goes in first: the new procedure may be called at once.
        HWND icon = GetDlgItem(inDialog, kIconId);
        SetWindowLongPtrW(icon, GWLP_USERDATA, inLParam);
        context->iconProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(icon, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&iconControlProc)));
        for (WORD id : {kTextId, kIconId, kButtonId})
            SendDlgItemMessageW(inDialog, id, WM_SETFONT, reinterpret_cast<WPARAM>(context->font), FALSE);
        SetFocus(GetDlgItem(inDialog, kButtonId));
        SetForegroundWindow(inDialog);
        return FALSE; // focus already placed
    }

    auto* context = reinterpret_cast<DialogContext*>(GetWindowLongPtrW(inDialog, DWLP_USER));
    if (context == nullptr)
        return FALSE;
    switch (inMessage) {
    case WM_ERASEBKGND: {
        // Button face below, window colour down to the text control's bottom edge.
        HDC dc = reinterpret_cast<HDC>(inWParam);
        RECT client;
        GetClientRect(inDialog, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        RECT text;
        GetWindowRect(GetDlgItem(inDialog, kTextId), &text);
        MapWindowPoints(nullptr, inDialog, reinterpret_cast<POINT*>(&text), 2);
        RECT upper = client;
        upper.bottom = text.bottom;
        FillRect(dc, &upper, context->windowBrush);
        SetWindowLongPtrW(inDialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(inWParam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<INT_PTR>(context->windowBrush);
    }
    case WM_COMMAND:
        if (endsDialog(LOWORD(inWParam))) {
            EndDialog(inDialog, LOWORD(inWParam));
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

// Horizontal and vertical dialog base units of a dialog whose template names inFont, as
// the dialog manager derives them: the average width of the Latin letters, rounded, and
// the font's height. (GetDialogBaseUnits would give the system font's, a larger box.)
struct DialogBaseUnits {
    int x; // pixels per 4 horizontal dialog units
    int y; // pixels per 8 vertical dialog units
};

DialogBaseUnits dialogBaseUnits(HDC inDc, HFONT inFont)
{
    const LONG system = GetDialogBaseUnits();
    DialogBaseUnits base{LOWORD(system), HIWORD(system)};
    static const wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const HGDIOBJ previousFont = SelectObject(inDc, inFont);
    SIZE letters{};
    TEXTMETRICW metrics{};
    if (GetTextExtentPoint32W(inDc, kLetters, 52, &letters) && GetTextMetricsW(inDc, &metrics)) {
        base.x = (letters.cx / 26 + 1) / 2;
        base.y = metrics.tmHeight;
    }
    SelectObject(inDc, previousFont);
    base.x = std::max(1, base.x);
    base.y = std::max(1, base.y);
    return base;
}

HINSTANCE thisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&dialogProc), &module);
    return module;
}

} // namespace

MessageBoxResult showPlatformMessageBox(const MessageBoxRequest& inRequest)
{
    BoxResources resources;
    resources.windowBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    // A private copy of the shared system icon, so it can be destroyed like the rest.
    resources.icon = CopyIcon(LoadIcon(nullptr, IDI_EXCLAMATION));
    const SIZE iconSize = iconSizeOf(resources.icon);

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = kNonClientMetricsSize;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, kNonClientMetricsSize, &metrics, 0))
        return kOk;
    resources.font = CreateFontIndirectW(&metrics.lfMessageFont);

    // Measure the text as the static control will draw it.
    resources.screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    if (resources.screen == nullptr)
        return kOk;
    const std::wstring text = widen(inRequest.text);
    RECT measured{0, 0, GetSystemMetrics(SM_CXSCREEN) / 2 - iconSize.cx - kMargin,
                  GetSystemMetrics(SM_CYSCREEN) / 2 - kMargin};
    const HGDIOBJ previousFont = SelectObject(resources.screen, resources.font);
    DrawTextW(resources.screen, text.c_str(), -1, &measured,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(resources.screen, previousFont);
    const int textWidth = std::max(kMinTextWidth, static_cast<int>(measured.right - measured.left));
    const int textHeight = std::max(kMinTextHeight, static_cast<int>(measured.bottom - measured.top));

    // Layout in pixels.
    const int textX = iconSize.cx + kTextLeftGap;
    const int textY = kMargin;
    const int textControlWidth = textWidth + kTextPaddingWidth;
    const int textControlHeight = textHeight + kTextPaddingHeight;
    const int dialogWidth = textWidth + iconSize.cx + kDialogExtraWidth;
    const int buttonRow = textY + textControlHeight + kMargin;

    // Template coordinates are dialog units of the dialog's own font (the message font),
    // rounded up so that every area keeps at least its size in pixels.
    const DialogBaseUnits base = dialogBaseUnits(resources.screen, resources.font);
    const auto unitsX = [&base](int inPixels) { return (inPixels * 4 + base.x - 1) / base.x; };
    const auto unitsY = [&base](int inPixels) { return (inPixels * 8 + base.y - 1) / base.y; };
    const int dialogUnitsWidth = unitsX(dialogWidth);
    const int dialogUnitsHeight = unitsY(buttonRow + kButtonHeight) + kBottomGapUnits;
    const int buttonUnitsWidth = unitsX(kButtonWidth);

    // The template's font is the message font, its height given in points.
    const LOGFONTW& font = metrics.lfMessageFont;
    const int pixelsPerInch = std::max(1, GetDeviceCaps(resources.screen, LOGPIXELSY));
    const int pointSize = font.lfHeight < 0 ? -font.lfHeight * 72 / pixelsPerInch : font.lfHeight;

    DialogTemplate dialog;
    dialog.word(1);      // version
    dialog.word(0xFFFF); // extended template
    dialog.dword(0);     // help id
    dialog.dword(0);     // extended style
    dialog.dword(kDialogStyle);
    dialog.word(3); // items
    dialog.coordinate(1);
    dialog.coordinate(1);
    dialog.coordinate(dialogUnitsWidth);
    dialog.coordinate(dialogUnitsHeight);
    dialog.word(0); // no menu
    dialog.word(0); // default dialog class
    dialog.text(widen(inRequest.title));
    dialog.word(static_cast<WORD>(pointSize));
    dialog.word(static_cast<WORD>(font.lfWeight));
    dialog.word(static_cast<WORD>(font.lfItalic | (font.lfCharSet << 8))); // italic byte, then character set
    dialog.text(font.lfFaceName);

    dialog.item(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, unitsX(textX), unitsY(textY),
                unitsX(textControlWidth), unitsY(textControlHeight), kTextId, kStaticClassAtom, text);
    dialog.item(WS_CHILD | WS_VISIBLE | SS_LEFT, unitsX(kIconLeft), unitsY(kMargin), unitsX(iconSize.cx),
                unitsY(iconSize.cy), kIconId, kStaticClassAtom, L"");
    dialog.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                dialogUnitsWidth - kBottomGapUnits - buttonUnitsWidth, unitsY(buttonRow), buttonUnitsWidth,
                unitsY(kButtonHeight), kButtonId, kButtonClassAtom, L"&OK");

    DialogContext context{resources.icon, iconSize, resources.windowBrush, resources.font, nullptr};
    DialogBoxIndirectParamW(thisModule(), dialog.data(), nullptr, &dialogProc, reinterpret_cast<LPARAM>(&context));
    return kOk;
}

} // namespace core::detail
