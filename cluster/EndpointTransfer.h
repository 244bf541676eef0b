#pragma once

// How a client's prepared transfer runs: driven through libcurl's multi
// interface by the thread that asks for it, and, once the wait hook takes
// that thread for longer than a first wait, by a long-lived transfer thread.
// A quick answer therefore costs no thread at all.
//
// Open connections are kept per thread: each thread's requests run on a
// multi handle of that thread, so its later requests to an endpoint reuse
// the connection its earlier ones left open, and no two threads ever use
// one connection cache at the same time (a transfer thread that takes a
// request over drives the requesting thread's handle while that thread only
// waits).

#include <curl/curl.h>

class TRequestAbort;
class TRequestWaitHook;

// The process-wide share handle (DNS results and TLS sessions; not connections),
// made once with libcurl's global initialisation; nullptr when libcurl could
// not make one.
CURLSH* SharedCurlHandle();

// Runs the transfer that AEasy is prepared for to its end, through the
// calling thread's multi handle (a spare one while that is busy), and gives
// its result. AEasy must not be in a share of connections. With a hook that
// takes the calling thread, the waiting is handed to the hook.
// When AAbort fires the transfer ends at once with CURLE_ABORTED_BY_CALLBACK.
CURLcode RunTransfer(CURL* AEasy, TRequestWaitHook* AHook, TRequestAbort* AAbort);
