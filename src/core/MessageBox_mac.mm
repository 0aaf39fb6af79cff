// The "Serious error" box on macOS: an NSAlert, always run on the main thread. Other
// threads wait for the answer; a request nested inside a running alert (from the same
// thread) is answered at once and shown after the current one closes.
#include "core/MessageBox.h"

#import <AppKit/AppKit.h>
#include <dispatch/dispatch.h>
#include <pthread.h>

namespace core::detail {

namespace {
thread_local bool tBoxShowing = false;

// Restores the thread's flag however the box returns.
struct BoxShowingScope {
    bool saved;
    BoxShowingScope() : saved(tBoxShowing) { tBoxShowing = true; }
    ~BoxShowingScope() { tBoxShowing = saved; }
};

void runAlert(const MessageBoxRequest& inRequest)
{
    @autoreleasepool {
        NSAlert* alert = [[NSAlert alloc] init];
        [alert setMessageText:[NSString stringWithCString:inRequest.title.c_str()
                                                 encoding:[NSString defaultCStringEncoding]]];
        [alert setInformativeText:[NSString stringWithCString:inRequest.text.c_str()
                                                     encoding:[NSString defaultCStringEncoding]]];
        [alert setAlertStyle:NSAlertStyleCritical];
        [alert addButtonWithTitle:@"OK"];
        [alert runModal];
    }
}
} // namespace

MessageBoxResult showPlatformMessageBox(const MessageBoxRequest& inRequest)
{
    const BoxShowingScope scope;
    if (scope.saved) {
        // Nested: answer now, show later on the main queue.
        MessageBoxRequest copy = inRequest;
        dispatch_async(dispatch_get_main_queue(), ^{
          showPlatformMessageBox(copy);
        });
        return kOk;
    }
    if (!pthread_main_np()) {
        dispatch_sync(dispatch_get_main_queue(), ^{
          showPlatformMessageBox(inRequest);
        });
        return kOk;
    }
    runAlert(inRequest);
    return kOk;
}

} // namespace core::detail
