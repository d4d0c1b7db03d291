#pragma once

// The runner as a process: what it relies on, whatever its parent left it, and the
// signals that stop a batch.

// Gives the descriptors 0 to 2, when closed, a file that cannot be written (so the
// runner's own files never take them, and what is meant for them fails as it would);
// lets no ended child be reaped by the system or go unnoticed (SIGCHLD caught, never
// ignored nor blocked); survives a reader that goes away (SIGPIPE ignored, the write
// fails); and catches SIGTERM, SIGINT and SIGHUP, unless they were ignored at start
// (as nohup leaves SIGHUP), to stop the batch in order. False, errno set, when that
// cannot be done.
bool PreparerLeProcessus();

// A descriptor that becomes readable when a child has ended or a stopping signal has
// come; Vider takes what made it so.
int Reveil();
void ViderLeReveil();

// The last stopping signal received, or 0.
int SignalRecu();

// Ends the process by `signal`, as if the runner had not caught it, so that its parent
// sees it was interrupted.
[[noreturn]] void MourirDe(int signal);
