// Loaded with LD_PRELOAD into a child the test runs: kills it with SIGKILL
// right before or right after the first rename(2) whose target ends with
// $CORVANE_KILL_RENAME_TO ($CORVANE_KILL_WHEN "before" or "after"), so that a
// test can cut a sequence of file steps short at each step, as a power cut or
// a kill would.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int endsWith(const char* s, const char* suffix)
{
    const size_t n = strlen(s);
    const size_t m = strlen(suffix);
    return m > 0 && n >= m && strcmp(s + n - m, suffix) == 0;
}

int rename(const char* from, const char* to)
{
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const char* target = getenv("CORVANE_KILL_RENAME_TO");
    const char* when = getenv("CORVANE_KILL_WHEN");
    const int hit = target && to && endsWith(to, target);
    if (hit && when && strcmp(when, "before") == 0)
        kill(getpid(), SIGKILL);
    const int rc = real(from, to);
    if (hit)
        kill(getpid(), SIGKILL);
    return rc;
}
