#pragma once
// The ROI parameter panel of the camera view: the sliders and buttons next to
// the selected ROI, and the fixed button row at the bottom. The controls are
// children of the view; the view's ShowHideROIPara shows, places and loads
// them. Where the panel goes is decided by the pure functions below.

#include <QRect>
#include <QVector>

class CammerWidget;
class ColorButton;
class ComboBox;
class QLabel;
class Slider;
class WizardPara;

namespace roipanel {

// Where the selected ROI lies, for the panel's placement.
struct PlacementInput
{
    int extraSliders = 0; // visible sliders among area, minimum size, reserve
    int roiTop = 0;       // first image row of the ROI's bounding rectangle
    int roiBottom = 0;    // last image row + 1
    float imageSH = 1.0f; // screen pixels per image row
    int screenH = 0;      // gShowH
    int kind = 0;         // shape kind (1 rectangle, 2 polygon, 4 ring)
    QVector<int> polygonYs; // screen rows of the polygon's vertices
    int circleCentreY = 0;
    int circleRadius = 0;
};
// Top row of the panel: above the ROI when there is room, else below it, else
// by shape (a gap between polygon rows, above a ring's centre, 20 rows below
// a rectangle's top), else above the bottom button bar.
int panelTop(const PlacementInput& in);
// Height of the panel's sliders and buttons for k extra sliders.
inline int panelHeight(int extraSliders) { return 51 * (extraSliders + 2); }

// Which of the four sliders show for a function type (not while moving).
void sliderVisibility(int type, const WizardPara& settings, bool visible[4]);

// Controls of the panel's button row, left to right.
enum RowControl { FuncLabel, FuncButton, ParamSwitch, NgOut, RoiSwitch, Object, Add10, Add1, Sub1, Sub10, RowControlCount };
// Inclusive geometry of a row control in a button row starting at y rowY
// (Japanese, language 3, has two wider buttons).
QRect rowControlRect(RowControl c, int rowY, int lan);
// Inclusive geometry of a slider row at y rowY.
QRect sliderRect(int rowY, int screenW);

// Controls of the fixed bottom row.
enum BottomControl { SyncRoi, SyncParam, FineTune, MoveUp, MoveDown, MoveLeft, MoveRight, MoveAll, BottomControlCount };
QRect bottomControlRect(BottomControl c, int screenH);

} // namespace roipanel

class RoiParamPanel
{
public:
    // Builds every control hidden as a child of the view and connects it to
    // the view's slots.
    explicit RoiParamPanel(CammerWidget* view);

    Slider* slider(int id) const;

    Slider* sensitivitySlider = nullptr;
    Slider* areaSlider = nullptr;
    Slider* minSizeSlider = nullptr;
    Slider* reserveSlider = nullptr;
    QLabel* funcLabel = nullptr;
    ColorButton* funcButton = nullptr;
    ColorButton* paramSwitchButton = nullptr;
    ComboBox* ngOutCombo = nullptr;
    ColorButton* roiSwitchButton = nullptr;
    ColorButton* objectButton = nullptr;
    ColorButton* add10Button = nullptr;
    ColorButton* add1Button = nullptr;
    ColorButton* sub1Button = nullptr;
    ColorButton* sub10Button = nullptr;
    ColorButton* syncRoiButton = nullptr;
    ColorButton* syncParamButton = nullptr;
    ColorButton* fineTuneButton = nullptr;
    ColorButton* moveUpButton = nullptr;
    ColorButton* moveDownButton = nullptr;
    ColorButton* moveLeftButton = nullptr;
    ColorButton* moveRightButton = nullptr;
    ColorButton* moveAllButton = nullptr;
};
