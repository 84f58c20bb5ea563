// The dialog initialisation data of a template (resource type 240, the form
// the class library's resource compiler writes): the entries that fill a
// dialog's lists when it opens.
#pragma once

#include <windows.h>

namespace winapp {

// Adds the entries of template `templateId` to the dialog's combo and list
// boxes, in their order; a template without such data changes nothing.
void ApplyDialogInitData(HINSTANCE instance, HWND dialog, int templateId) noexcept;

} // namespace winapp
