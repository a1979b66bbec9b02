/* Preloaded into a program under test, this makes a FIFO answer the requests of an input device,
 * so that the program's real code (libevdev's set-up, the grab) takes it for a remote. A FIFO is
 * a device when a description lies beside it, at its path with ".input" added: lines of
 * "name TEXT", "phys TEXT", "id BUS VENDOR PRODUCT" and "keys CODE..." (numbers in any base
 * strtoul reads); it reports scancodes and auto-repeat. A grab is noted in the file at its path
 * with ".grab" added ("1" held, "0" given back). Every other descriptor and request goes to the C
 * library's ioctl. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <linux/input.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef int (*IoctlFunction)(int, unsigned long, ...);

struct Description {
	char name[128];
	char phys[128];
	struct input_id id;
	unsigned char keys[KEY_MAX / 8 + 1];
};

static void SetBit(unsigned char* bits, unsigned int bit)
{
	bits[bit / 8] |= (unsigned char)(1u << (bit % 8));
}

/* The FIFO's path; 0 when the descriptor is no FIFO. */
static int FifoPath(int descriptor, char* path, size_t size)
{
	struct stat info;
	if (fstat(descriptor, &info) != 0 || !S_ISFIFO(info.st_mode))
		return 0;
	char link[64];
	snprintf(link, sizeof(link), "/proc/self/fd/%d", descriptor);
	ssize_t length = readlink(link, path, size - 1);
	if (length <= 0)
		return 0;
	path[length] = '\0';
	return 1;
}

static void CopyLine(char* to, size_t size, const char* from)
{
	size_t length = strlen(from);
	if (length >= size)
		length = size - 1;
	memcpy(to, from, length);
	to[length] = '\0';
}

static int ReadDescription(const char* path, struct Description* description)
{
	char file[4200];
	snprintf(file, sizeof(file), "%s.input", path);
	FILE* in = fopen(file, "re");
	if (in == NULL)
		return 0;
	memset(description, 0, sizeof(*description));
	char line[1024];
	while (fgets(line, sizeof(line), in) != NULL) {
		line[strcspn(line, "\n")] = '\0';
		if (strncmp(line, "name ", 5) == 0) {
			CopyLine(description->name, sizeof(description->name), line + 5);
		} else if (strncmp(line, "phys ", 5) == 0) {
			CopyLine(description->phys, sizeof(description->phys), line + 5);
		} else if (strncmp(line, "id ", 3) == 0) {
			char* next = line + 3;
			description->id.bustype = (unsigned short)strtoul(next, &next, 0);
			description->id.vendor = (unsigned short)strtoul(next, &next, 0);
			description->id.product = (unsigned short)strtoul(next, &next, 0);
			description->id.version = 1;
		} else if (strncmp(line, "keys ", 5) == 0) {
			char* next = line + 5;
			for (;;) {
				char* end = NULL;
				unsigned long code = strtoul(next, &end, 0);
				if (end == next)
					break;
				if (code <= KEY_MAX)
					SetBit(description->keys, (unsigned int)code);
				next = end;
			}
		}
	}
	fclose(in);
	return 1;
}

/* Copies `length` bytes of `bits` (zeros past them) as the kernel does: the count copied. */
static int CopyBits(void* argument, size_t size, const void* bits, size_t length)
{
	memset(argument, 0, size);
	memcpy(argument, bits, length < size ? length : size);
	return (int)(length < size ? length : size);
}

static int CopyText(void* argument, size_t size, const char* text)
{
	if (text[0] == '\0') {
		errno = ENOENT;
		return -1;
	}
	size_t length = strlen(text) + 1;
	if (length > size)
		length = size;
	memcpy(argument, text, length);
	if (size > 0)
		((char*)argument)[size - 1 < length - 1 ? size - 1 : length - 1] = '\0';
	return (int)length;
}

static void NoteGrab(const char* path, int grabbed)
{
	char file[4200];
	snprintf(file, sizeof(file), "%s.grab", path);
	FILE* out = fopen(file, "we");
	if (out == NULL)
		return;
	fputs(grabbed ? "1" : "0", out);
	fclose(out);
}

static int Answer(const char* path, const struct Description* description, unsigned long request,
	void* argument)
{
	size_t size = _IOC_SIZE(request);
	unsigned int number = _IOC_NR(request);
	if (number >= _IOC_NR(EVIOCGBIT(0, 0)) && number < _IOC_NR(EVIOCGBIT(EV_MAX + 1, 0))) {
		unsigned int type = number - _IOC_NR(EVIOCGBIT(0, 0));
		unsigned char bits[KEY_MAX / 8 + 1] = {0};
		if (type == 0) {
			SetBit(bits, EV_SYN);
			SetBit(bits, EV_KEY);
			SetBit(bits, EV_MSC);
			SetBit(bits, EV_REP);
			return CopyBits(argument, size, bits, EV_MAX / 8 + 1);
		}
		if (type == EV_KEY)
			return CopyBits(argument, size, description->keys, sizeof(description->keys));
		if (type == EV_MSC)
			SetBit(bits, MSC_SCAN);
		return CopyBits(argument, size, bits, sizeof(bits));
	}
	switch (number) {
		case _IOC_NR(EVIOCGVERSION):
			*(int*)argument = EV_VERSION;
			return 0;
		case _IOC_NR(EVIOCGID):
			memcpy(argument, &description->id, sizeof(description->id));
			return 0;
		case _IOC_NR(EVIOCGREP): {
			unsigned int* repeat = (unsigned int*)argument;
			repeat[0] = 250;
			repeat[1] = 33;
			return 0;
		}
		case _IOC_NR(EVIOCGNAME(0)):
			return CopyText(argument, size, description->name);
		case _IOC_NR(EVIOCGPHYS(0)):
			return CopyText(argument, size, description->phys);
		case _IOC_NR(EVIOCGUNIQ(0)):
			return CopyText(argument, size, "");
		/* No properties, no key down, no light, sound or switch on. */
		case _IOC_NR(EVIOCGPROP(0)):
		case _IOC_NR(EVIOCGKEY(0)):
		case _IOC_NR(EVIOCGLED(0)):
		case _IOC_NR(EVIOCGSND(0)):
		case _IOC_NR(EVIOCGSW(0)):
			return CopyBits(argument, size, "", 0);
		case _IOC_NR(EVIOCGRAB):
			NoteGrab(path, argument != NULL);
			return 0;
		case _IOC_NR(EVIOCSCLOCKID):
			return 0;
	}
	errno = EINVAL;
	return -1;
}

int ioctl(int descriptor, unsigned long request, ...)
{
	va_list arguments;
	va_start(arguments, request);
	void* argument = va_arg(arguments, void*);
	va_end(arguments);

	char path[4096];
	struct Description description;
	if (_IOC_TYPE(request) == 'E' && FifoPath(descriptor, path, sizeof(path))
		&& ReadDescription(path, &description))
		return Answer(path, &description, request, argument);

	static IoctlFunction next = NULL;
	if (next == NULL)
		next = (IoctlFunction)dlsym(RTLD_NEXT, "ioctl");
	return next(descriptor, request, argument);
}
