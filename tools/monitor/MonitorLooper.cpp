#include "MonitorLooper.h"

#include <FingerPrint.h>
#include <KeyNames.h>
#include <MessageCodes.h>
#include <Recording.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

MonitorLooper::MonitorLooper(int descriptor) : BLooper("receiver monitor"), fDescriptor(descriptor)
{
}

void MonitorLooper::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgReceiverFound:
			_Print("Ir receiver found!\n");
			break;
		case kMsgKeyPressed: {
			const uint8* code = FindFingerPrint(message);
			if (code == nullptr)
				break;
			char line[64];
			snprintf(line, sizeof(line), "Key <%02x,%02x,%02x,%02x,%02x,%02x>", code[0], code[1],
				code[2], code[3], code[4], code[5]);
			std::string name = KeyNameOf(code);
			_Print((std::string(line) + (name.empty() ? "" : " " + name) + "\n").c_str());
			_Record(code);
			break;
		}
		case kMsgKeyReleased:
			_Print("No key is pressed\n");
			break;
		default:
			BLooper::MessageReceived(message);
			break;
	}
}

void MonitorLooper::_Print(const char* line)
{
	size_t left = strlen(line);
	while (left > 0) {
		ssize_t written = write(fDescriptor, line, left);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			return;
		line += written;
		left -= written;
	}
}

void MonitorLooper::_Record(const uint8* code)
{
	if (fRecord == nullptr)
		return;
	bigtime_t now = system_time();
	if (fFirstCode < 0)
		fFirstCode = now;
	fputs(FormatRecordedCode(now - fFirstCode, code).c_str(), fRecord);
	fflush(fRecord);
}
