// Starting and finding processes. Programs are started with an argument
// vector, never through a shell, except RunShellCommand, which exists for
// the one feature that runs a command line the user typed into the
// settings. Every child started here is reaped by a watcher thread, so no
// zombie is left, and its exit status can be asked for. Thread-safe.
#pragma once

#include <sys/types.h>

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// Starts argv[0] (looked up in PATH when it has no '/') with argv as its
// arguments, in workDir when given, with this process's environment and
// standard streams. *pid gets the child's id. false when argv is empty or
// the program cannot be started.
// The program as posix_spawnp would find it: a name holding '/' is taken
// as it is; otherwise the folders of searchPath in turn (empty: $PATH, or
// the usual folders when PATH is unset; an empty entry is the current
// folder). Empty when no executable regular file is found.
CString FindProgramInPath(const CString& program, const CString& searchPath = CString());

bool StartProcess(const std::vector<CString>& argv, const CString& workDir = CString(), pid_t* pid = nullptr);

// Runs commandLine through /bin/sh -c. Only for a command line the user
// configured to be run as such: the shell interprets it. Never pass text
// from a mail or a server here.
bool RunShellCommand(const CString& commandLine, pid_t* pid = nullptr);

// Opens a file, folder or URL with the desktop's default application
// (xdg-open, given the target as its one argument). false when xdg-open is
// not installed or cannot be started; whether the opener then succeeds is
// not known.
bool ShellOpen(const CString& pathOrUrl);

// true while the process exists and has not ended (a child of ours that
// ended is not running even before it is reaped).
bool IsProcessRunning(pid_t pid);

// Waits up to ms (INFINITE: no limit) for a child started by StartProcess
// to end. true when it ended; *exitCode gets its exit status, or 128 plus
// the signal number when a signal ended it. false for a process that is
// not our child.
bool WaitForProcess(pid_t pid, DWORD ms, int* exitCode = nullptr);

// The first process in ascending id order whose program file name (the
// last part of its executable's path) equals exeName exactly, case
// included, and whose id is not skipPid; 0 when there is none. Processes
// whose executable cannot be read (other users') are judged by the first
// word of their command line.
pid_t FindProcessIdByExeName(const CString& exeName, pid_t skipPid = 0);
