/* Preloaded into a program under test, this makes a FIFO answer the two requests a kernel lirc
 * device takes, so that the program's real code reads recorded scancodes from it. Every other
 * descriptor and request goes to the C library's ioctl. The features the FIFO claims come from
 * TOVARIS_FAKE_LIRC_FEATURES (a number; by default those of a receiver that decodes scancodes). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <linux/lirc.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>

typedef int (*IoctlFunction)(int, unsigned long, ...);

static __u32 FakeFeatures(void)
{
	const char* value = getenv("TOVARIS_FAKE_LIRC_FEATURES");
	if (value == NULL)
		return LIRC_CAN_REC_SCANCODE | LIRC_CAN_REC_MODE2;
	return (__u32)strtoul(value, NULL, 0);
}

int ioctl(int descriptor, unsigned long request, ...)
{
	va_list arguments;
	va_start(arguments, request);
	void* argument = va_arg(arguments, void*);
	va_end(arguments);

	struct stat info;
	if ((request == LIRC_GET_FEATURES || request == LIRC_SET_REC_MODE)
		&& fstat(descriptor, &info) == 0 && S_ISFIFO(info.st_mode)) {
		__u32* value = (__u32*)argument;
		if (request == LIRC_GET_FEATURES) {
			*value = FakeFeatures();
			return 0;
		}
		if ((FakeFeatures() & LIRC_MODE2REC(*value)) == 0) {
			errno = EINVAL;
			return -1;
		}
		return 0;
	}

	static IoctlFunction next = NULL;
	if (next == NULL)
		next = (IoctlFunction)dlsym(RTLD_NEXT, "ioctl");
	return next(descriptor, request, argument);
}
