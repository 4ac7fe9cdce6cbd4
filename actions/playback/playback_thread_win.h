#pragma once
// The playback of recordings: one playback thread at a time replays a copy of a play macro's events
// through a tracker of its own, with the recorded timing scaled by the speed, pass after pass, mouse
// positions adapted to the screen and windows of the moment.
//
// The main window drives it: RunPlayMacro asks it to enter its playback state (kMsgChangeState, 3),
// entering that state calls StartPlaybackThread and leaving it calls StopPlaybackThread. A thread
// that ends by itself posts kMsgChangeState with MainState::Tray to the main window. All three are
// called on the user-interface thread.

#include <functional>

namespace kv {

class CPlayMacro;

// Copies the macro's events and settings for the next playback and asks the main window
// (OutputMainWindow) to enter its playback state. A playback that still runs is stopped, and its
// thread has ended, before anything is copied. `finished` is called exactly once when the playback
// has ended: on the playback thread at its end, or on this thread when nothing was started.
void RunPlayMacro(CPlayMacro& macro, std::function<void()> finished);

// Stops a playback thread that still runs, then starts one with what RunPlayMacro copied.
void StartPlaybackThread();

// Stops the playback thread and waits until it has ended (it is never terminated), then releases
// every modifier key. Nothing is posted to the main window: the caller is leaving the state already.
void StopPlaybackThread();

} // namespace kv
