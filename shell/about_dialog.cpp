#include "shell/about_dialog.h"

#include "res/resource_ids.h"

// No owner given: the framework makes the dialog in front, the main dialog, its owner.
CAboutDialog::CAboutDialog() : Dialog(IDD_ABOUT) {}
