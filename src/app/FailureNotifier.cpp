#include "FailureNotifier.h"

#include <OS.h>

namespace {

// The name the desktop entry and the installed icon go by.
const char* const kIconName = "tovaris";

} // namespace

FailureNotifier::FailureNotifier(BLooper* looper) : fLooper(looper)
{
}

FailureNotifier::~FailureNotifier() = default;

BusSource* FailureNotifier::_Bus()
{
	if (fBus != nullptr && !fBusClosed)
		return fBus.get();
	fBus.reset();
	fBusClosed = false;
	sd_bus* bus = nullptr;
	// Connects without waiting: the authentication and the bus's greeting go on in the loop.
	if (sd_bus_open_user(&bus) < 0)
		return nullptr;
	auto source = std::make_unique<BusSource>(bus, [this](const std::string&) {
		// Reopened at the next notification; the source may not be destroyed from here.
		fBusClosed = true;
	});
	if (source->Attach(fLooper) != B_OK)
		return nullptr;
	fBus = std::move(source);
	return fBus.get();
}

void FailureNotifier::Notify(const std::string& title, const std::string& text)
{
	bigtime_t now = system_time();
	auto last = fLastTold.find(title);
	if (last != fLastTold.end() && now - last->second < kQuietTime)
		return;
	fLastTold[title] = now;

	BusSource* source = _Bus();
	if (source == nullptr)
		return;
	BusMessage call;
	if (sd_bus_message_new_method_call(source->Bus(), Out(call), "org.freedesktop.Notifications",
			"/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify")
		< 0)
		return;
	std::string body = EscapeNotificationBody(text);
	// No actions; the desktop entry as a hint, so that the server can group and name them;
	// the server's own expiry.
	if (sd_bus_message_append(call.get(), "susssasa{sv}i", "Tovaris", (uint32_t)0, kIconName,
			title.c_str(), body.c_str(), 0, 1, "desktop-entry", "s", kIconName, (int32_t)-1)
		< 0)
		return;
	// Whether it was shown changes nothing for the program: the answer is not looked at.
	source->CallAsync(std::move(call), kCallTimeout, [](sd_bus_message*) {});
}

void FailureNotifier::BeforeWait()
{
	if (fBus != nullptr && !fBusClosed)
		fBus->BeforeWait();
}

std::string EscapeNotificationBody(const std::string& text)
{
	std::string escaped;
	escaped.reserve(text.size());
	for (char c : text) {
		switch (c) {
			case '&':
				escaped += "&amp;";
				break;
			case '<':
				escaped += "&lt;";
				break;
			case '>':
				escaped += "&gt;";
				break;
			default:
				escaped += c;
		}
	}
	return escaped;
}
