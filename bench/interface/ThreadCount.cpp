// Preloaded into a program the start-up bench runs: counts the threads it starts and keeps the
// count in the file BENCH_THREAD_COUNT names, so the bench can read it at any moment, threads
// that have ended included.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int> sStarted{0};

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

void Note(int count)
{
	static int fd = [] {
		const char* path = getenv("BENCH_THREAD_COUNT");
		return path != nullptr ? open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600) : -1;
	}();
	if (fd < 0)
		return;
	char text[16];
	int length = snprintf(text, sizeof(text), "%-15d", count);
	if (pwrite(fd, text, length, 0) != length)
		return;
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
	void* (*start)(void*), void* argument)
{
	static Create real = (Create)dlsym(RTLD_NEXT, "pthread_create");
	int result = real(thread, attributes, start, argument);
	if (result == 0)
		Note(++sStarted);
	return result;
}
