// The sd-bus calls of a program that needs the bus only now and then, linked in place of
// libsystemd: the library and those it needs (gcrypt, the compression libraries: about 0.8 MB
// resident) are loaded at the first call instead of at start. Each call goes to the library's own
// function, found by name once. A call this file lacks is a link error, never a silent one.
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>

namespace {

void* Library()
{
	static void* const library = [] {
		void* handle = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
		if (handle == nullptr)
			fprintf(stderr, "%s: no session bus: %s\n", program_invocation_short_name, dlerror());
		return handle;
	}();
	return library;
}

template <typename Function>
Function* Find(const char* name)
{
	void* library = Library();
	return library != nullptr ? (Function*)dlsym(library, name) : nullptr;
}

} // namespace

// The library's function of the same name, or null when it cannot be loaded.
#define LIBRARY_FUNCTION(name) static auto* const real = Find<decltype(name)>(#name)

// Without the library there is no connection, so nothing else is reached: opening one fails.
extern "C" int sd_bus_open_user(sd_bus** bus)
{
	LIBRARY_FUNCTION(sd_bus_open_user);
	return real != nullptr ? real(bus) : -ENOSYS;
}

extern "C" int sd_bus_get_fd(sd_bus* bus)
{
	LIBRARY_FUNCTION(sd_bus_get_fd);
	return real != nullptr ? real(bus) : -ENOSYS;
}

extern "C" int sd_bus_get_events(sd_bus* bus)
{
	LIBRARY_FUNCTION(sd_bus_get_events);
	return real != nullptr ? real(bus) : -ENOSYS;
}

extern "C" int sd_bus_get_timeout(sd_bus* bus, uint64_t* usec)
{
	LIBRARY_FUNCTION(sd_bus_get_timeout);
	return real != nullptr ? real(bus, usec) : -ENOSYS;
}

extern "C" int sd_bus_process(sd_bus* bus, sd_bus_message** message)
{
	LIBRARY_FUNCTION(sd_bus_process);
	return real != nullptr ? real(bus, message) : -ENOSYS;
}

extern "C" sd_bus* sd_bus_flush_close_unref(sd_bus* bus)
{
	LIBRARY_FUNCTION(sd_bus_flush_close_unref);
	return real != nullptr ? real(bus) : nullptr;
}

extern "C" int sd_bus_call_async(sd_bus* bus, sd_bus_slot** slot, sd_bus_message* message,
	sd_bus_message_handler_t callback, void* userdata, uint64_t usec)
{
	LIBRARY_FUNCTION(sd_bus_call_async);
	return real != nullptr ? real(bus, slot, message, callback, userdata, usec) : -ENOSYS;
}

extern "C" sd_bus_slot* sd_bus_slot_unref(sd_bus_slot* slot)
{
	LIBRARY_FUNCTION(sd_bus_slot_unref);
	return real != nullptr ? real(slot) : nullptr;
}

extern "C" int sd_bus_message_new_method_call(sd_bus* bus, sd_bus_message** message,
	const char* destination, const char* path, const char* interface, const char* member)
{
	LIBRARY_FUNCTION(sd_bus_message_new_method_call);
	return real != nullptr ? real(bus, message, destination, path, interface, member) : -ENOSYS;
}

// The arguments go on as a list, to the library's own form that takes one.
extern "C" int sd_bus_message_append(sd_bus_message* message, const char* types, ...)
{
	LIBRARY_FUNCTION(sd_bus_message_appendv);
	if (real == nullptr)
		return -ENOSYS;
	va_list arguments;
	va_start(arguments, types);
	int result = real(message, types, arguments);
	va_end(arguments);
	return result;
}

extern "C" sd_bus_message* sd_bus_message_unref(sd_bus_message* message)
{
	LIBRARY_FUNCTION(sd_bus_message_unref);
	return real != nullptr ? real(message) : nullptr;
}

// An error is set only by the library, as a name; without it none can be.
extern "C" int sd_bus_error_is_set(const sd_bus_error* error)
{
	LIBRARY_FUNCTION(sd_bus_error_is_set);
	return real != nullptr ? real(error) : 0;
}
