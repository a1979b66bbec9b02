// A row of a file list: holds a file's full path and shows its name without the extension.
#pragma once

#include <ListItem.h>

#include <string>

class ConfigItem : public BListItem {
public:
	// Copies `fileName` whole; null gives "".
	explicit ConfigItem(const char* fileName);
	~ConfigItem() override;

	void DrawItem(BView* owner, BRect frame, bool complete = false) override;

	// The name shown: the part after the last '/' without its last five characters (the dot and
	// the extension), or whole when it is no longer than that.
	std::string ShownName() const;

	// Valid as long as the row exists.
	const char* GetFileName() const { return fileName.c_str(); }

	// The whole path, however long: a path cut to a fixed length could name another file.
	std::string fileName;
};
