#pragma once
// Values the main window sets when it is built and the detection engine reads.
// They are plain globals so that the engine runs (and is tested) without the
// main window; the main window writes them and keeps currentDetect/runDetect
// in step with its own state.

#include "miscfunc.h" // gShowW, gShowH

// Non-zero: colour frames are reduced to the grey plane; 0: to the hue plane
// (setting "isGrayHue").
extern int gisGrayHue;
// Template slots per detect (setting "numTemp"; the ROI editor and the Modbus
// handler change it later).
extern int gTempNum;
// The detect (0..7) the main window shows and whose ROIs are edited.
extern int gCurrentDetect;
// The detect of the evaluation in progress, written before the recogniser runs.
extern int gRunDetect;
// Cameras in use (at most 8); the main window writes it once on the GUI
// thread while it is built, everything else only reads it afterwards.
extern int numCamera;
// The page (0-based) the help viewer shows; the viewer pages it, the ROI
// editor may set it before showing the viewer. GUI thread only.
extern int gHelpC;

// Sets the main-window values for the life of the object and restores the
// previous ones afterwards (tests, tools).
class MainGlobalsScope
{
public:
    MainGlobalsScope(int showW, int showH, int tempNum = 10, int isGrayHue = 1,
                     int currentDetect = 0, int runDetect = 0)
        : m_showW(gShowW), m_showH(gShowH), m_tempNum(gTempNum), m_grayHue(gisGrayHue),
          m_current(gCurrentDetect), m_run(gRunDetect)
    {
        gShowW = showW;
        gShowH = showH;
        gTempNum = tempNum;
        gisGrayHue = isGrayHue;
        gCurrentDetect = currentDetect;
        gRunDetect = runDetect;
    }
    ~MainGlobalsScope()
    {
        gShowW = m_showW;
        gShowH = m_showH;
        gTempNum = m_tempNum;
        gisGrayHue = m_grayHue;
        gCurrentDetect = m_current;
        gRunDetect = m_run;
    }
    MainGlobalsScope(const MainGlobalsScope&) = delete;
    MainGlobalsScope& operator=(const MainGlobalsScope&) = delete;

private:
    int m_showW, m_showH, m_tempNum, m_grayHue, m_current, m_run;
};
