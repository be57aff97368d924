// How the program ends at once (the window closed, SIGTERM, SIGINT or SIGHUP) without leaving a file or a child
// behind.
#pragma once

namespace quorvel::ending {

// Ends the process now with `status`, while other threads may still work: the file being replaced is finished
// first and no other is begun, the process group of every child still running is killed and every work
// directory and work file in use is removed, then standard output and error are flushed.
// A signal taken before (SIGTERM, SIGINT or SIGHUP) ends the process by that signal instead, as does one taken
// while this works, the flush included: a reader that stopped reading never keeps the process from ending.
[[noreturn]] void end_now(int status);

// Ends the process with `status` as a return from main does (standard streams flushed, destructors run), unless a
// SIGTERM, SIGINT or SIGHUP was taken before: then it ends as that signal's ending does, by the signal, never with a
// status. Every mode of a program that takes over the signals ends through this or end_now.
[[noreturn]] void end_normally(int status);

// Call at the start of main, while this is the only thread. SIGXFSZ is ignored, so that a write past the file
// size limit fails with "File too large" and is cleaned up like any failed write instead of ending the process
// beside a temporary file. SIGTERM, SIGINT and SIGHUP (each unless ignored when the program started, as nohup
// ignores SIGHUP) end the program as end_now does, and then by that signal; that ending never writes to or
// flushes standard output or error, so a stalled reader of either cannot hold it up.
void take_over_signals();

}  // namespace quorvel::ending
