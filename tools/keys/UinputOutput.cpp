#include "UinputOutput.h"

#include <Errors.h>

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

// xkb numbers keys as the X server does: the kernel's code plus 8.
constexpr unsigned kXkbCodeOffset = 8;

class UinputSink : public EventSink {
public:
	UinputSink(int fd, libevdev* device, libevdev_uinput* uinput)
		: fFd(fd),
		  fDevice(device),
		  fUinput(uinput)
	{
	}
	~UinputSink() override
	{
		libevdev_uinput_destroy(fUinput);
		libevdev_free(fDevice);
		close(fFd);
	}

	status_t Write(unsigned type, unsigned code, int value) override
	{
		int result = libevdev_uinput_write_event(fUinput, type, code, value);
		return result < 0 ? status_from_errno(-result) : B_OK;
	}

private:
	int fFd;
	libevdev* fDevice;
	libevdev_uinput* fUinput;
};

} // namespace

std::unique_ptr<KeyboardLayout> KeyboardLayout::Load(const char* layout, const char* variant,
	std::string* error)
{
	xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
	if (context == nullptr) {
		*error = "cannot start xkbcommon";
		return nullptr;
	}
	xkb_rule_names names{};
	names.layout = layout;
	names.variant = variant;
	xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
	if (keymap == nullptr) {
		xkb_context_unref(context);
		*error = std::string("cannot compile the keyboard layout ") + (layout ? layout : "");
		return nullptr;
	}
	auto result = std::unique_ptr<KeyboardLayout>(new KeyboardLayout);
	// Unshifted places first, so that a symbol on two keys takes the one without modifiers
	// ("plus" on the keypad rather than Shift and "=").
	for (xkb_level_index_t level = 0; level < 3; level++) {
		for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap);
			 key <= xkb_keymap_max_keycode(keymap); key++) {
			if (key < kXkbCodeOffset || level >= xkb_keymap_num_levels_for_key(keymap, key, 0))
				continue;
			const xkb_keysym_t* syms = nullptr;
			int count = xkb_keymap_key_get_syms_by_level(keymap, key, 0, level, &syms);
			if (count != 1)
				continue;
			// Levels as the common key types order them: plain, Shift, AltGr.
			KeyPlace place{key - kXkbCodeOffset, level == 1, level == 2};
			result->fPlaces.emplace(syms[0], place);
		}
	}
	xkb_keymap_unref(keymap);
	xkb_context_unref(context);
	return result;
}

bool KeyboardLayout::Find(xkb_keysym_t keysym, KeyPlace* place) const
{
	auto found = fPlaces.find(keysym);
	if (found == fPlaces.end())
		return false;
	*place = found->second;
	return true;
}

std::vector<unsigned> KeyboardLayout::Codes() const
{
	std::vector<unsigned> codes{KEY_LEFTSHIFT, KEY_RIGHTALT};
	for (const auto& [keysym, place] : fPlaces)
		codes.push_back(place.code);
	return codes;
}

UinputOutput::UinputOutput(std::unique_ptr<KeyboardLayout> layout, std::unique_ptr<EventSink> sink,
	std::string description, bigtime_t settleTime)
	: fLayout(std::move(layout)),
	  fSink(std::move(sink)),
	  fDescription(std::move(description)),
	  fReadyAt(system_time() + settleTime)
{
}

void UinputOutput::_Key(unsigned code, int value)
{
	// Each key its own report, so that a reader sees the order of the chord.
	fSink->Write(EV_KEY, code, value);
	fSink->Write(EV_SYN, SYN_REPORT, 0);
}

status_t UinputOutput::SendChord(const KeyChord& chord, std::string* error)
{
	std::vector<KeyPlace> places;
	bool chordHasShift = false;
	for (xkb_keysym_t keysym : chord)
		chordHasShift |= keysym == XKB_KEY_Shift_L || keysym == XKB_KEY_Shift_R;
	for (xkb_keysym_t keysym : chord) {
		KeyPlace place;
		if (!fLayout->Find(keysym, &place)) {
			*error = "no key of this keyboard layout gives " + KeysymName(keysym);
			return B_NAME_NOT_FOUND;
		}
		place.shift = place.shift && !chordHasShift;
		places.push_back(place);
	}
	if (bigtime_t wait = fReadyAt - system_time(); wait > 0)
		snooze(wait);
	for (const KeyPlace& place : places) {
		if (place.shift)
			_Key(KEY_LEFTSHIFT, 1);
		if (place.altGr)
			_Key(KEY_RIGHTALT, 1);
		_Key(place.code, 1);
	}
	for (auto place = places.rbegin(); place != places.rend(); ++place) {
		_Key(place->code, 0);
		if (place->altGr)
			_Key(KEY_RIGHTALT, 0);
		if (place->shift)
			_Key(KEY_LEFTSHIFT, 0);
	}
	return B_OK;
}

std::unique_ptr<EventSink> OpenUinputSink(const char* path, const KeyboardLayout& layout,
	std::string* error)
{
	int fd = open(path, O_RDWR | O_CLOEXEC);
	if (fd < 0) {
		*error = std::string("cannot open ") + path + ": " + strerror(errno);
		return nullptr;
	}
	libevdev* device = libevdev_new();
	libevdev_set_name(device, "Tovaris keys");
	libevdev_enable_event_type(device, EV_KEY);
	for (unsigned code : layout.Codes())
		libevdev_enable_event_code(device, EV_KEY, code, nullptr);
	libevdev_uinput* uinput = nullptr;
	int result = libevdev_uinput_create_from_device(device, fd, &uinput);
	if (result < 0) {
		*error = std::string("cannot make a keyboard on ") + path + ": " + strerror(-result);
		libevdev_free(device);
		close(fd);
		return nullptr;
	}
	return std::make_unique<UinputSink>(fd, device, uinput);
}
