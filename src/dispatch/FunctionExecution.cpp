#include "FunctionExecution.h"

#include <Messenger.h>
#include <Roster.h>

#include <cstdlib>

void BuildScriptingMessage(const FunctionNode& function, BMessage* message)
{
	message->MakeEmpty();
	message->what = function.what;
	for (const AddNode* field = function.dataFields.First(); field != nullptr;
		 field = field->Next()) {
		// Additions that fail (a null name, say) are ignored like every other failure here.
		switch (field->type) {
			case AddNode::kBool:
				message->AddBool(field->title, (uint8)field->value != 0);
				break;
			case AddNode::kString:
				message->AddString(field->title, field->string);
				break;
			case AddNode::kInt8:
				message->AddInt8(field->title, (int8)(uint8)field->value);
				break;
			case AddNode::kInt16:
				message->AddInt16(field->title, (int16)(uint16)field->value);
				break;
			case AddNode::kInt32:
				message->AddInt32(field->title, field->value);
				break;
			default:
				break;
		}
	}
	for (const SpecifierNode* specifier = function.specifiers.First(); specifier != nullptr;
		 specifier = specifier->Next()) {
		if (specifier->hasIndex)
			message->AddSpecifier(specifier->title, specifier->index);
		else if (specifier->string != nullptr)
			message->AddSpecifier(specifier->title, specifier->string);
		else
			message->AddSpecifier(specifier->title);
	}
}

void LaunchUnlessRunning(const char* signature)
{
	if (signature == nullptr || be_roster->IsRunning(signature))
		return;
	be_roster->Launch(signature, nullptr, nullptr);
}

void ExecFunction(const FunctionNode* function, bool autoLaunch)
{
	if (function == nullptr)
		return;
	switch (function->kind) {
		case FunctionNode::kSendMessage: {
			if (autoLaunch)
				LaunchUnlessRunning(function->signature);
			BMessage message;
			BuildScriptingMessage(*function, &message);
			if (function->signature == nullptr)
				return;
			BMessenger messenger(function->signature, -1, nullptr);
			messenger.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT);
			break;
		}
		case FunctionNode::kExecute:
			// The user's own command line, handed to the shell as written: that is the function.
			if (function->command != nullptr) {
				int status = system(function->command);
				(void)status;
			}
			break;
		case FunctionNode::kLaunch:
			LaunchUnlessRunning(function->signature);
			break;
		default:
			break;
	}
}
