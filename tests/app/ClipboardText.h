// Text on a clipboard as the program puts it there: a B_MIME_TYPE field named "text/plain"
// without a terminating zero byte. For the clipboard tests with and without a display.
#pragma once

#include <Clipboard.h>

#include <string>

namespace clipboard_test {

// What the program's About alert does with an address: lock, clear, add, commit, unlock.
inline status_t CopyText(BClipboard* clipboard, const std::string& text)
{
	if (!clipboard->Lock())
		return B_ERROR;
	clipboard->Clear();
	clipboard->Data()->AddData("text/plain", B_MIME_TYPE, text.data(), (ssize_t)text.size());
	status_t status = clipboard->Commit();
	clipboard->Unlock();
	return status;
}

// The text/plain field as the clipboard holds it, "<none>" without one.
inline std::string ReadText(BClipboard* clipboard)
{
	if (!clipboard->Lock())
		return "<locking failed>";
	std::string text = "<none>";
	const void* data = nullptr;
	ssize_t size = 0;
	if (clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &data, &size) == B_OK)
		text.assign((const char*)data, size);
	clipboard->Unlock();
	return text;
}

} // namespace clipboard_test
