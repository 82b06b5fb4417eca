#pragma once

namespace corva {

class DriverSourceInterface;

// The only output layout the library produces.
enum CorvaOutputMode { CORVA_OUTPUT_MODE_STEREO = 1 };

// The output driver: owns the voices and delivers their mix to the platform.
class DriverInterface {
public:
    // Listener and general 3D values of Set3DParameter, with their data.
    enum E_3D_PARAMETER {
        E3P_DOPPLER_FACTOR = 0,   // float
        E3P_SPEED_OF_SOUND = 1,   // float
        E3P_DISTANCE_MODEL = 2,   // int, PositionalModel::E_DISTANCE_MODEL
        E3P_LISTENER_POSITION = 3, // 3 floats
        E3P_LISTENER_VELOCITY = 4, // 3 floats
        E3P_LISTENER_ORIENTATION = 5 // forward then up, 6 floats
    };

    virtual ~DriverInterface() = default;
    virtual void Init(void* params) = 0;
    virtual void Shutdown() = 0;
    // Pauses the output; voices keep their positions until Resume.
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual void RampOut() {}
    virtual void RampIn() {}
    virtual void Update(float) {}
    virtual void Set3DParameter(int type, void* data) = 0;
    virtual void SetDSPParameter(int, void*) {}
    virtual void SetStaticBusRouting(char*) {}
    virtual void SetDynamicBusRouting(char*) {}
    virtual void SetSFXPresetActive(int, bool, float) {}
    virtual int SetOutputMode(CorvaOutputMode) { return 0; }
    virtual int GetOutputMode() { return CORVA_OUTPUT_MODE_STEREO; }
    virtual void PrintDebug() = 0;
    // trackParams points at a TrackParams, bufferCount at an int (null: 3).
    // Null when the driver is not running or the format cannot be played.
    virtual DriverSourceInterface* CreateDriverSource(void* trackParams, void* bufferCount, int unused) = 0;
    // Destroys a voice of this driver.
    virtual void DestroyDriverSource(DriverSourceInterface* source) = 0;
};

// The platform's output driver, opened and started; null when memory is short.
DriverInterface* CreateDriver();

} // namespace corva
