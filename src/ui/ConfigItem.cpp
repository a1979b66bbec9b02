#include "ConfigItem.h"

#include <View.h>

#include <cstring>

namespace {

// The dot and the four letters of "zepc" or "zeps".
const size_t kExtensionLength = 5;

} // namespace

ConfigItem::ConfigItem(const char* fileName)
	: BListItem(0, true),
	  fileName(fileName != nullptr ? fileName : "")
{
}

ConfigItem::~ConfigItem() = default;

std::string ConfigItem::ShownName() const
{
	size_t slash = fileName.rfind('/');
	std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
	// A name no longer than an extension (".zepc" itself) is shown whole.
	if (name.size() > kExtensionLength)
		name.resize(name.size() - kExtensionLength);
	return name;
}

void ConfigItem::DrawItem(BView* owner, BRect frame, bool /*complete*/)
{
	std::string name = ShownName();

	rgb_color background = IsSelected() ? make_color(255, 64, 64) : make_color(255, 255, 255);
	owner->SetHighColor(background);
	owner->SetLowColor(background);
	owner->FillRect(frame, B_SOLID_HIGH);
	owner->SetHighColor(0, 0, 0);
	owner->DrawString(name.c_str(), BPoint(frame.left, frame.bottom - 1));
}
