#pragma once

// The few POSIX calls the engine's file code makes, for the Windows build,
// which includes this header before every source file (without <windows.h>,
// whose macros would collide with the engine's names). Each keeps the POSIX
// meaning the callers rely on:
// - files are binary: every open in the engine asks for O_CLOEXEC, which here
//   also means no text-mode translation of line ends;
// - a path's native form is wide, so open, access, unlink, rename and fopen
//   also take wide paths, and nothing is lost through the ANSI code page;
// - rename replaces an existing file, as POSIX rename does (the C runtime's
//   refuses), written through to the disk;
// - pread and pwrite read and write at an offset without moving a position
//   that another thread shares; flock locks the whole file with LockFileEx.

#ifdef _WIN32

#ifndef _POSIX_THREAD_SAFE_FUNCTIONS
#define _POSIX_THREAD_SAFE_FUNCTIONS 200112L  // localtime_r, gmtime_r
#endif

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#define O_NONBLOCK 0
#define O_NOFOLLOW 0
#define O_DIRECTORY 0

#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8

#ifndef R_OK
#define R_OK 4
#define W_OK 2
#define X_OK 0  // Windows has no execute bit to ask for
#define F_OK 0
#endif

// Wide-path forms of the C runtime's calls.
int open(const wchar_t* file, int flags, int mode = 0);
int access(const wchar_t* file, int mode);
int unlink(const wchar_t* file);
int rename(const wchar_t* from, const wchar_t* to);
FILE* fopen(const wchar_t* file, const char* mode);

int fsync(int fd);
ssize_t pread(int fd, void* buffer, size_t count, int64_t offset);
ssize_t pwrite(int fd, const void* buffer, size_t count, int64_t offset);
int flock(int fd, int operation);

int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);

#endif  // _WIN32
