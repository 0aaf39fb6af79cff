/* The part of libdispatch the macOS box uses, declared as in Apple's headers, for the
 * compile check against GNUstep on Linux (Debian ships no libdispatch headers). Never
 * seen by a real macOS build. */
#ifndef ONDREL_CHECK_DISPATCH_H
#define ONDREL_CHECK_DISPATCH_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct dispatch_queue_s* dispatch_queue_t;
typedef void (*dispatch_function_t)(void*);

dispatch_queue_t dispatch_get_main_queue(void);
void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work);
void dispatch_sync_f(dispatch_queue_t queue, void* context, dispatch_function_t work);

#ifdef __cplusplus
}
#endif

#endif
