// The gallery's tab view: pages of function buttons built the way the program's function box
// builds them, and a button that replaces the whole tab view with the next set of tabs.
#pragma once

#include <Box.h>

class BTabView;

class TabsBox : public BBox {
public:
	explicit TabsBox(BRect frame);

	void AttachedToWindow() override;
	void MessageReceived(BMessage* message) override;

private:
	void _Rebuild();

	BTabView* fTabView = nullptr;
	int32 fSet = 0;
};
