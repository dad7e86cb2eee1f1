// The about box: the codec's description in a message box captioned with its name.
#pragma once

#include "codec/codec_instance.h"

// ICM_ABOUT with an owner window. Answers ICERR_OK however the box was closed.
LRESULT ShowAboutBox(HWND owner);
