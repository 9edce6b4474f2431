#include "mainglobals.h"

int gisGrayHue = 1;
int gTempNum = 10;
int gCurrentDetect = 0;
int gRunDetect = 0;
int numCamera = 0;
int gHelpC = 0;
