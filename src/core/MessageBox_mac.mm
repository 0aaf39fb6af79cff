// The "Serious error" box on macOS: an NSAlert, always run on the main thread. Another
// thread waits in a synchronous dispatch to the main queue until the user answers. A
// request raised on a thread that is already showing a box (for example from an event
// handled inside the running alert's modal loop) is answered at once and shown after
// the open alert has closed. Built without ARC: the alert is released by hand.
#include "core/MessageBox.h"

#import <AppKit/AppKit.h>
#include <dispatch/dispatch.h>

#include <utility>
#include <vector>

#if __has_feature(objc_arc)
#  error "MessageBox_mac.mm manages its objects by hand: compile it without -fobjc-arc"
#endif

namespace core::detail {

namespace {

#ifdef GNUSTEP
// GNUstep (used to compile-check this file off a Mac) knows only the older name.
constexpr NSAlertStyle kCriticalAlertStyle = NSCriticalAlertStyle;
#else
constexpr NSAlertStyle kCriticalAlertStyle = NSAlertStyleCritical;
#endif

// Set while this thread is inside showPlatformMessageBox.
thread_local bool tBoxShowing = false;

// Saves and sets the thread's flag, and restores it however the box returns.
class BoxShowingScope {
public:
    BoxShowingScope() : mWasShowing(tBoxShowing) { tBoxShowing = true; }
    ~BoxShowingScope() { tBoxShowing = mWasShowing; }
    BoxShowingScope(const BoxShowingScope&) = delete;
    BoxShowingScope& operator=(const BoxShowingScope&) = delete;
    bool wasShowing() const { return mWasShowing; }

private:
    bool mWasShowing;
};

// Requests that reached the main queue while an alert was still open there. The main
// queue is also served inside an alert's modal loop, so a deferred request can arrive
// before the alert closes; it waits here instead. Touched on the main thread only.
std::vector<MessageBoxRequest>& parkedRequests()
{
    static std::vector<MessageBoxRequest> requests;
    return requests;
}

NSString* toNSString(const std::string& inText)
{
    NSString* text = [NSString stringWithCString:inText.c_str() encoding:[NSString defaultCStringEncoding]];
    return text != nil ? text : @"";
}

void runAlert(const MessageBoxRequest& inRequest)
{
    @autoreleasepool {
        [NSApplication sharedApplication]; // a host without an application object still gets one
        NSAlert* alert = [[NSAlert alloc] init];
        [alert setMessageText:toNSString(inRequest.title)];
        [alert setInformativeText:toNSString(inRequest.text)];
        [alert setAlertStyle:kCriticalAlertStyle];
        [alert addButtonWithTitle:@"OK"];
        [alert runModal];
        [alert release];
    }
}

void showOnMainThread(void* inRequest);
void showLater(const MessageBoxRequest& inRequest);

} // namespace

MessageBoxResult showPlatformMessageBox(const MessageBoxRequest& inRequest)
{
    const BoxShowingScope scope;
    if (scope.wasShowing()) {
        // Nested: the caller goes on at once; the box comes after the open one.
        showLater(inRequest);
        return kOk;
    }
    if (![NSThread isMainThread]) {
        dispatch_sync_f(dispatch_get_main_queue(), const_cast<MessageBoxRequest*>(&inRequest), &showOnMainThread);
        return kOk;
    }
    runAlert(inRequest);
    // This was the outermost alert: what was deferred behind it goes back to the queue.
    std::vector<MessageBoxRequest> parked;
    parked.swap(parkedRequests());
    for (const MessageBoxRequest& request : parked)
        showLater(request);
    return kOk;
}

namespace {

void showOnMainThread(void* inRequest) { showPlatformMessageBox(*static_cast<const MessageBoxRequest*>(inRequest)); }

// Runs on the main queue with a copy made for it, and disposes of the copy.
void showDeferred(void* inRequest)
{
    MessageBoxRequest* request = static_cast<MessageBoxRequest*>(inRequest);
    if (tBoxShowing)
        parkedRequests().push_back(std::move(*request));
    else
        showPlatformMessageBox(*request);
    delete request;
}

void showLater(const MessageBoxRequest& inRequest)
{
    dispatch_async_f(dispatch_get_main_queue(), new MessageBoxRequest(inRequest), &showDeferred);
}

} // namespace

} // namespace core::detail
