// The root object of a simulated camera plug-in. This one source is built
// three times: SIMCAM_VARIANT selects the real-camera stand-in, the virtual
// cameras or the analog face camera.
#include "simcamera.h"

#ifndef SIMCAM_VARIANT
#error "SIMCAM_VARIANT must name the plug-in variant"
#endif

class SimCameraPlugin : public SimCamera
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.zel.corvane.camerainterface")
    Q_INTERFACES(CameraInterface)
public:
    SimCameraPlugin()
        : SimCamera(SimVariant::SIMCAM_VARIANT)
    {
    }
};

#include "simcameraplugin.moc"
