// The one layer through which the programs reach the system: arguments,
// console lines, checked files, folder listing, and the end of a run.
// A checked operation either does exactly what was asked or raises
// EInOutError. bundra and spillet let it reach RunGuarded, which writes the
// failure report; gob catches it where a command can go on or say why. The shared half is written
// once on the platform's primitives (platform.h), given by posix/*.cpp or win32/*.cpp.
#pragma once

#include "checked_file.h"
#include "command_line.h"
#include "console.h"
#include "failure.h"
#include "listing.h"
#include "run.h"
#include "streams.h"
