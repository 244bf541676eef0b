#pragma once

// How a client's prepared transfer runs: driven through libcurl's multi
// interface by the thread that asks for it, and, once the wait hook takes
// that thread for longer than a first wait, by a long-lived transfer thread.
// A quick answer therefore costs no thread at all.

#include <curl/curl.h>

class TRequestAbort;
class TRequestWaitHook;

// The process-wide share handle (connections, DNS results, TLS sessions),
// made once with libcurl's global initialisation; nullptr when libcurl could
// not make one.
CURLSH* SharedCurlHandle();

// Runs the transfer that AEasy is prepared for to its end, through a multi
// handle of its own (kept for reuse afterwards), and gives its result. With a
// hook that takes the calling thread, the waiting is handed to the hook.
// When AAbort fires the transfer ends at once with CURLE_ABORTED_BY_CALLBACK.
CURLcode RunTransfer(CURL* AEasy, TRequestWaitHook* AHook, TRequestAbort* AAbort);
