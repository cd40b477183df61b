#include "shell/boot/FileHelper.h"
