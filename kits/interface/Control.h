// A control: a view with a label, a value and an enabled state that invokes its message when the
// user operates it, as on the platform.
#pragma once

#include <Invoker.h>
#include <View.h>

#include <atomic>
#include <string>

enum {
	B_CONTROL_OFF = 0,
	B_CONTROL_ON = 1,
};

class BControl : public BView, public BInvoker {
public:
	// Takes ownership of `message`.
	BControl(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode, uint32 flags);
	~BControl() override;

	// Takes the parent's view colour, and the window as target when none was set.
	void AttachedToWindow() override;
	void MakeFocus(bool focus = true) override;
	// Space and Enter toggle the value and invoke; Tab moves the focus on.
	void KeyDown(const char* bytes, int32 numBytes) override;
	void WindowActivated(bool active) override;

	virtual void SetLabel(const char* label);
	const char* Label() const { return fHasLabel ? fLabel.c_str() : nullptr; }
	virtual void SetValue(int32 value);
	// Readable from any thread without the lock, as the program's accessors do.
	int32 Value() const { return fValue.load(); }
	// A disabled control ignores the mouse and the keyboard, and loses B_NAVIGABLE until it is
	// enabled again, so Tab passes over it.
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const { return fEnabled.load(); }

	// Adds "when", "source" and "be:value" to the copy it sends, as on the platform.
	status_t Invoke(BMessage* message = nullptr) override;

protected:
	bool IsTracking() const { return fTracking; }
	void SetTracking(bool tracking) { fTracking = tracking; }
	void SetValueNoUpdate(int32 value) { fValue = value; }
	// Whether the focus mark is to be drawn: the focus in the active window.
	bool _ShowsFocus() const;
	// Colours of the grey look, derived from the view colour.
	rgb_color _Base() const;

private:
	std::string fLabel;
	bool fHasLabel = false;
	std::atomic<int32> fValue{B_CONTROL_OFF};
	std::atomic<bool> fEnabled{true};
	bool fTracking = false;
	bool fNavigableWhenEnabled = false;
};
