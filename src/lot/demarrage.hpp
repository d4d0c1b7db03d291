#pragma once

// The runner as a process: what it relies on, whatever its parent left it, and the
// signals that stop a batch.

// Gives the descriptors 0 to 2, when closed, a file that cannot be written (so the
// runner's own files never take them, and what is meant for them fails as it would);
// survives a reader that goes away (SIGPIPE ignored, the write fails); notes how each
// signal it changes was left at start; and checks that its open-file limit leaves room
// for one conversion. False, errno set, when that cannot be done.
bool PreparerLeProcessus();

// For the batch, in its first thread before any other: lets no ended child be reaped by
// the system (SIGCHLD at its default, never ignored), and catches SIGTERM, SIGINT and
// SIGHUP, unless they were ignored at start (as nohup leaves SIGHUP), to stop the
// batch in order. They are held back, in every thread started after, but while that
// thread waits in AttendreUnSignal.
void IntercepterLesSignaux();

// Waits at most `delaiMs` milliseconds (-1: no limit) for a signal, or for `fd` (when
// not -1) to become readable.
void AttendreUnSignal(int delaiMs, int fd);

// The last stopping signal received, or 0; how many have been.
int SignalRecu();
int SignauxRecus();

// In a conversion about to become its command (async-signal-safe): each signal the
// runner changed back as the runner was started with it (one it was started ignoring
// stays ignored; any other to its default), and none blocked.
void RetablirLesSignaux();

// Ends the process by `signal`, as if the runner had not caught it, so that its parent
// sees it was interrupted.
[[noreturn]] void MourirDe(int signal);
