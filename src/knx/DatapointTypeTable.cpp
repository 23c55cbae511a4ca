#include "knx/DatapointTypeTable.h"

#include "knx/DatapointTypes.h"

#include <iterator>
#include <string_view>

namespace tarvo {
namespace knx {

namespace {

// Identifier, number, name, description, size in bits. Each main type ("DPT-m", named
// "m.xxx") is followed by its subtypes ("DPST-m-s"), which share its size; the number is
// the main number of a main type and the subnumber of a subtype. Units that need a
// character outside printable ASCII (degree sign, superscripts, Greek letters) go without it.
constexpr DatapointTypeRow kDatapointTypes[] = {
    {"DPT-1", "1", "1.xxx", "1-bit", "1"},
    {"DPST-1-1", "1", "DPT_Switch", "switch", "1"},
    {"DPST-1-2", "2", "DPT_Bool", "boolean", "1"},
    {"DPST-1-3", "3", "DPT_Enable", "enable", "1"},
    {"DPST-1-4", "4", "DPT_Ramp", "ramp", "1"},
    {"DPST-1-5", "5", "DPT_Alarm", "alarm", "1"},
    {"DPST-1-6", "6", "DPT_BinaryValue", "binary value", "1"},
    {"DPST-1-7", "7", "DPT_Step", "step", "1"},
    {"DPST-1-8", "8", "DPT_UpDown", "up/down", "1"},
    {"DPST-1-9", "9", "DPT_OpenClose", "open/close", "1"},
    {"DPST-1-10", "10", "DPT_Start", "start/stop", "1"},
    {"DPST-1-11", "11", "DPT_State", "state", "1"},
    {"DPST-1-12", "12", "DPT_Invert", "invert", "1"},
    {"DPST-1-13", "13", "DPT_DimSendStyle", "dim send style", "1"},
    {"DPST-1-14", "14", "DPT_InputSource", "input source", "1"},
    {"DPST-1-15", "15", "DPT_Reset", "reset", "1"},
    {"DPST-1-16", "16", "DPT_Ack", "acknowledge", "1"},
    {"DPST-1-17", "17", "DPT_Trigger", "trigger", "1"},
    {"DPST-1-18", "18", "DPT_Occupancy", "occupancy", "1"},
    {"DPST-1-19", "19", "DPT_Window_Door", "window/door", "1"},
    {"DPST-1-21", "21", "DPT_LogicalFunction", "logical function", "1"},
    {"DPST-1-22", "22", "DPT_Scene_AB", "scene", "1"},
    {"DPST-1-23", "23", "DPT_ShutterBlinds_Mode", "shutter/blinds mode", "1"},
    {"DPST-1-24", "24", "DPT_DayNight", "day/night", "1"},
    {"DPST-1-100", "100", "DPT_Heat_Cool", "cooling/heating", "1"},
    {"DPT-2", "2", "2.xxx", "1-bit controlled", "2"},
    {"DPST-2-1", "1", "DPT_Switch_Control", "switch control", "2"},
    {"DPST-2-2", "2", "DPT_Bool_Control", "boolean control", "2"},
    {"DPST-2-3", "3", "DPT_Enable_Control", "enable control", "2"},
    {"DPST-2-4", "4", "DPT_Ramp_Control", "ramp control", "2"},
    {"DPST-2-5", "5", "DPT_Alarm_Control", "alarm control", "2"},
    {"DPST-2-6", "6", "DPT_BinaryValue_Control", "binary value control", "2"},
    {"DPST-2-7", "7", "DPT_Step_Control", "step control", "2"},
    {"DPST-2-8", "8", "DPT_Direction1_Control", "direction control 1", "2"},
    {"DPST-2-9", "9", "DPT_Direction2_Control", "direction control 2", "2"},
    {"DPST-2-10", "10", "DPT_Start_Control", "start control", "2"},
    {"DPST-2-11", "11", "DPT_State_Control", "state control", "2"},
    {"DPST-2-12", "12", "DPT_Invert_Control", "invert control", "2"},
    {"DPT-3", "3", "3.xxx", "3-bit controlled", "4"},
    {"DPST-3-7", "7", "DPT_Control_Dimming", "dimming control", "4"},
    {"DPST-3-8", "8", "DPT_Control_Blinds", "blind control", "4"},
    {"DPT-4", "4", "4.xxx", "character", "8"},
    {"DPST-4-1", "1", "DPT_Char_ASCII", "character (ASCII)", "8"},
    {"DPST-4-2", "2", "DPT_Char_8859_1", "character (ISO 8859-1)", "8"},
    {"DPT-5", "5", "5.xxx", "8-bit unsigned value", "8"},
    {"DPST-5-1", "1", "DPT_Scaling", "percentage (0..100%)", "8"},
    {"DPST-5-3", "3", "DPT_Angle", "angle (degrees)", "8"},
    {"DPST-5-4", "4", "DPT_Percent_U8", "percentage (0..255%)", "8"},
    {"DPST-5-5", "5", "DPT_DecimalFactor", "ratio (0..255)", "8"},
    {"DPST-5-6", "6", "DPT_Tariff", "tariff (0..255)", "8"},
    {"DPST-5-10", "10", "DPT_Value_1_Ucount", "counter pulses (0..255)", "8"},
    {"DPST-5-100", "100", "DPT_FanStage", "fan stage (0..255)", "8"},
    {"DPT-6", "6", "6.xxx", "8-bit signed value", "8"},
    {"DPST-6-1", "1", "DPT_Percent_V8", "percentage (-128..127%)", "8"},
    {"DPST-6-10", "10", "DPT_Value_1_Count", "counter pulses (-128..127)", "8"},
    {"DPST-6-20", "20", "DPT_Status_Mode3", "status with mode", "8"},
    {"DPT-7", "7", "7.xxx", "2-byte unsigned value", "16"},
    {"DPST-7-1", "1", "DPT_Value_2_Ucount", "pulses", "16"},
    {"DPST-7-2", "2", "DPT_TimePeriodMsec", "time (ms)", "16"},
    {"DPST-7-3", "3", "DPT_TimePeriod10Msec", "time (10 ms)", "16"},
    {"DPST-7-4", "4", "DPT_TimePeriod100Msec", "time (100 ms)", "16"},
    {"DPST-7-5", "5", "DPT_TimePeriodSec", "time (s)", "16"},
    {"DPST-7-6", "6", "DPT_TimePeriodMin", "time (min)", "16"},
    {"DPST-7-7", "7", "DPT_TimePeriodHrs", "time (h)", "16"},
    {"DPST-7-10", "10", "DPT_PropDataType", "property data type", "16"},
    {"DPST-7-11", "11", "DPT_Length_mm", "length (mm)", "16"},
    {"DPST-7-12", "12", "DPT_UElCurrentmA", "current (mA)", "16"},
    {"DPST-7-13", "13", "DPT_Brightness", "brightness (lux)", "16"},
    {"DPST-7-600", "600", "DPT_Absolute_Colour_Temperature", "absolute colour temperature (K)", "16"},
    {"DPT-8", "8", "8.xxx", "2-byte signed value", "16"},
    {"DPST-8-1", "1", "DPT_Value_2_Count", "pulses difference", "16"},
    {"DPST-8-2", "2", "DPT_DeltaTimeMsec", "time lag (ms)", "16"},
    {"DPST-8-3", "3", "DPT_DeltaTime10Msec", "time lag(10 ms)", "16"},
    {"DPST-8-4", "4", "DPT_DeltaTime100Msec", "time lag (100 ms)", "16"},
    {"DPST-8-5", "5", "DPT_DeltaTimeSec", "time lag (s)", "16"},
    {"DPST-8-6", "6", "DPT_DeltaTimeMin", "time lag (min)", "16"},
    {"DPST-8-7", "7", "DPT_DeltaTimeHrs", "time lag (h)", "16"},
    {"DPST-8-10", "10", "DPT_Percent_V16", "percentage difference (%)", "16"},
    {"DPST-8-11", "11", "DPT_Rotation_Angle", "rotation angle ()", "16"},
    {"DPST-8-12", "12", "DPT_Length_m", "length (m)", "16"},
    {"DPT-9", "9", "9.xxx", "2-byte float value", "16"},
    {"DPST-9-1", "1", "DPT_Value_Temp", "temperature (C)", "16"},
    {"DPST-9-2", "2", "DPT_Value_Tempd", "temperature difference (K)", "16"},
    {"DPST-9-3", "3", "DPT_Value_Tempa", "kelvin/hour (K/h)", "16"},
    {"DPST-9-4", "4", "DPT_Value_Lux", "lux (Lux)", "16"},
    {"DPST-9-5", "5", "DPT_Value_Wsp", "speed (m/s)", "16"},
    {"DPST-9-6", "6", "DPT_Value_Pres", "pressure (Pa)", "16"},
    {"DPST-9-7", "7", "DPT_Value_Humidity", "humidity (%)", "16"},
    {"DPST-9-8", "8", "DPT_Value_AirQuality", "parts/million (ppm)", "16"},
    {"DPST-9-9", "9", "DPT_Value_AirFlow", "air flow (m/h)", "16"},
    {"DPST-9-10", "10", "DPT_Value_Time1", "time (s)", "16"},
    {"DPST-9-11", "11", "DPT_Value_Time2", "time (ms)", "16"},
    {"DPST-9-20", "20", "DPT_Value_Volt", "voltage (mV)", "16"},
    {"DPST-9-21", "21", "DPT_Value_Curr", "current (mA)", "16"},
    {"DPST-9-22", "22", "DPT_PowerDensity", "power density (W/m)", "16"},
    {"DPST-9-23", "23", "DPT_KelvinPerPercent", "kelvin/percent (K/%)", "16"},
    {"DPST-9-24", "24", "DPT_Power", "power (kW)", "16"},
    {"DPST-9-25", "25", "DPT_Value_Volume_Flow", "volume flow (l/h)", "16"},
    {"DPST-9-26", "26", "DPT_Rain_Amount", "rain amount (l/m)", "16"},
    {"DPST-9-27", "27", "DPT_Value_Temp_F", "temperature (F)", "16"},
    {"DPST-9-28", "28", "DPT_Value_Wsp_kmh", "wind speed (km/h)", "16"},
    {"DPST-9-29", "29", "DPT_Value_Absolute_Humidity", "absolute humidity (g/m)", "16"},
    {"DPST-9-30", "30", "DPT_Concentration_gm3", "concentration (g/m)", "16"},
    {"DPT-10", "10", "10.xxx", "time", "24"},
    {"DPST-10-1", "1", "DPT_TimeOfDay", "time of day", "24"},
    {"DPT-11", "11", "11.xxx", "date", "24"},
    {"DPST-11-1", "1", "DPT_Date", "date", "24"},
    {"DPT-12", "12", "12.xxx", "4-byte unsigned value", "32"},
    {"DPST-12-1", "1", "DPT_Value_4_Ucount", "counter pulses (unsigned)", "32"},
    {"DPST-12-100", "100", "DPT_LongTimePeriod_Sec", "counter timesec (s)", "32"},
    {"DPST-12-101", "101", "DPT_LongTimePeriod_Min", "counter timemin (min)", "32"},
    {"DPST-12-102", "102", "DPT_LongTimePeriod_Hrs", "counter timehrs (h)", "32"},
    {"DPST-12-1200", "1200", "DPT_VolumeLiquid_Litre", "volume liquid (l)", "32"},
    {"DPST-12-1201", "1201", "DPT_Volume_m", "volume (m)", "32"},
    {"DPT-13", "13", "13.xxx", "4-byte signed value", "32"},
    {"DPST-13-1", "1", "DPT_Value_4_Count", "counter pulses (signed)", "32"},
    {"DPST-13-2", "2", "DPT_FlowRate_m3/h", "flow rate (m/h)", "32"},
    {"DPST-13-10", "10", "DPT_ActiveEnergy", "active energy (Wh)", "32"},
    {"DPST-13-11", "11", "DPT_ApparantEnergy", "apparant energy (VAh)", "32"},
    {"DPST-13-12", "12", "DPT_ReactiveEnergy", "reactive energy (VARh)", "32"},
    {"DPST-13-13", "13", "DPT_ActiveEnergy_kWh", "active energy (kWh)", "32"},
    {"DPST-13-14", "14", "DPT_ApparantEnergy_kVAh", "apparant energy (kVAh)", "32"},
    {"DPST-13-15", "15", "DPT_ReactiveEnergy_kVARh", "reactive energy (kVARh)", "32"},
    {"DPST-13-16", "16", "DPT_ActiveEnergy_MWh", "active energy (MWh)", "32"},
    {"DPST-13-100", "100", "DPT_LongDeltaTimeSec", "time lag (s)", "32"},
    {"DPST-13-1200", "1200", "DPT_DeltaVolumeLiquid_Litre ", "delta volume liquid (l)", "32"},
    {"DPST-13-1201", "1201", "DPT_DeltaVolume_m", "delta volume (m)", "32"},
    {"DPT-14", "14", "14.xxx", "4-byte float value", "32"},
    {"DPST-14-0", "0", "DPT_Value_Acceleration", "acceleration (m/s)", "32"},
    {"DPST-14-1", "1", "DPT_Value_Acceleration_Angular", "angular acceleration (rad/s)", "32"},
    {"DPST-14-2", "2", "DPT_Value_Activation_Energy", "activation energy (J/mol)", "32"},
    {"DPST-14-3", "3", "DPT_Value_Activity", "radioactive activity (1/s)", "32"},
    {"DPST-14-4", "4", "DPT_Value_Mol", "amount of substance (mol)", "32"},
    {"DPST-14-5", "5", "DPT_Value_Amplitude", "amplitude", "32"},
    {"DPST-14-6", "6", "DPT_Value_AngleRad", "angle (radiant)", "32"},
    {"DPST-14-7", "7", "DPT_Value_AngleDeg", "angle (degree)", "32"},
    {"DPST-14-8", "8", "DPT_Value_Angular_Momentum", "angular momentum (Js)", "32"},
    {"DPST-14-9", "9", "DPT_Value_Angular_Velocity", "angular velocity (rad/s)", "32"},
    {"DPST-14-10", "10", "DPT_Value_Area", "area (m*m)", "32"},
    {"DPST-14-11", "11", "DPT_Value_Capacitance", "capacitance (F)", "32"},
    {"DPST-14-12", "12", "DPT_Value_Charge_DensitySurface", "flux density (C/m)", "32"},
    {"DPST-14-13", "13", "DPT_Value_Charge_DensityVolume", "charge density (C/m)", "32"},
    {"DPST-14-14", "14", "DPT_Value_Compressibility", "compressibility (m/N)", "32"},
    {"DPST-14-15", "15", "DPT_Value_Conductance", "conductance (S)", "32"},
    {"DPST-14-16", "16", "DPT_Value_Electrical_Conductivity", "conductivity  (S/m)", "32"},
    {"DPST-14-17", "17", "DPT_Value_Density", "density (kg/m)", "32"},
    {"DPST-14-18", "18", "DPT_Value_Electric_Charge", "electric charge (C)", "32"},
    {"DPST-14-19", "19", "DPT_Value_Electric_Current", "electric current (A)", "32"},
    {"DPST-14-20", "20", "DPT_Value_Electric_CurrentDensity", "electric current density (A/m)", "32"},
    {"DPST-14-21", "21", "DPT_Value_Electric_DipoleMoment", "electric dipole moment (Cm)", "32"},
    {"DPST-14-22", "22", "DPT_Value_Electric_Displacement", "electric displacement (C/m)", "32"},
    {"DPST-14-23", "23", "DPT_Value_Electric_FieldStrength", "electric field strength (V/m)", "32"},
    {"DPST-14-24", "24", "DPT_Value_Electric_Flux", "electric flux (C)", "32"},
    {"DPST-14-25", "25", "DPT_Value_Electric_FluxDensity", "electric flux density (C/m)", "32"},
    {"DPST-14-26", "26", "DPT_Value_Electric_Polarization", "electric polarization (C/m)", "32"},
    {"DPST-14-27", "27", "DPT_Value_Electric_Potential", "electric potential (V)", "32"},
    {"DPST-14-28", "28", "DPT_Value_Electric_PotentialDifference", "electric potential difference (V)", "32"},
    {"DPST-14-29", "29", "DPT_Value_ElectromagneticMoment", "electromagnetic moment (Am)", "32"},
    {"DPST-14-30", "30", "DPT_Value_Electromotive_Force", "electromotive force (V)", "32"},
    {"DPST-14-31", "31", "DPT_Value_Energy", "energy (J)", "32"},
    {"DPST-14-32", "32", "DPT_Value_Force", "force (N)", "32"},
    {"DPST-14-33", "33", "DPT_Value_Frequency", "frequency (Hz)", "32"},
    {"DPST-14-34", "34", "DPT_Value_Angular_Frequency", "angular frequency (rad/s)", "32"},
    {"DPST-14-35", "35", "DPT_Value_Heat_Capacity", "heat capacity (J/K)", "32"},
    {"DPST-14-36", "36", "DPT_Value_Heat_FlowRate", "heat flow rate (W)", "32"},
    {"DPST-14-37", "37", "DPT_Value_Heat_Quantity", "heat quantity", "32"},
    {"DPST-14-38", "38", "DPT_Value_Impedance", "impedance ()", "32"},
    {"DPST-14-39", "39", "DPT_Value_Length", "length (m)", "32"},
    {"DPST-14-40", "40", "DPT_Value_Light_Quantity", "light quantity (J)", "32"},
    {"DPST-14-41", "41", "DPT_Value_Luminance", "luminance (cd/m)", "32"},
    {"DPST-14-42", "42", "DPT_Value_Luminous_Flux", "luminous flux (lm)", "32"},
    {"DPST-14-43", "43", "DPT_Value_Luminous_Intensity", "luminous intensity (cd)", "32"},
    {"DPST-14-44", "44", "DPT_Value_Magnetic_FieldStrength", "magnetic field strength (A/m)", "32"},
    {"DPST-14-45", "45", "DPT_Value_Magnetic_Flux", "magnetic flux (Wb)", "32"},
    {"DPST-14-46", "46", "DPT_Value_Magnetic_FluxDensity", "magnetic flux density (T)", "32"},
    {"DPST-14-47", "47", "DPT_Value_Magnetic_Moment", "magnetic moment (Am)", "32"},
    {"DPST-14-48", "48", "DPT_Value_Magnetic_Polarization", "magnetic polarization (T)", "32"},
    {"DPST-14-49", "49", "DPT_Value_Magnetization", "magnetization (A/m)", "32"},
    {"DPST-14-50", "50", "DPT_Value_MagnetomotiveForce", "magnetomotive force (A)", "32"},
    {"DPST-14-51", "51", "DPT_Value_Mass", "mass (kg)", "32"},
    {"DPST-14-52", "52", "DPT_Value_MassFlux", "mass flux (kg/s)", "32"},
    {"DPST-14-53", "53", "DPT_Value_Momentum", "momentum (N/s)", "32"},
    {"DPST-14-54", "54", "DPT_Value_Phase_AngleRad", "phase angle (rad)", "32"},
    {"DPST-14-55", "55", "DPT_Value_Phase_AngleDeg", "phase angle ()", "32"},
    {"DPST-14-56", "56", "DPT_Value_Power", "power (W)", "32"},
    {"DPST-14-57", "57", "DPT_Value_Power_Factor", "power factor (cos )", "32"},
    {"DPST-14-58", "58", "DPT_Value_Pressure", "pressure (Pa)", "32"},
    {"DPST-14-59", "59", "DPT_Value_Reactance", "reactance ()", "32"},
    {"DPST-14-60", "60", "DPT_Value_Resistance", "resistance ()", "32"},
    {"DPST-14-61", "61", "DPT_Value_Resistivity", "resistivity (m)", "32"},
    {"DPST-14-62", "62", "DPT_Value_SelfInductance", "self inductance (H)", "32"},
    {"DPST-14-63", "63", "DPT_Value_SolidAngle", "solid angle (sr)", "32"},
    {"DPST-14-64", "64", "DPT_Value_Sound_Intensity", "sound intensity (W/m)", "32"},
    {"DPST-14-65", "65", "DPT_Value_Speed", "speed (m/s)", "32"},
    {"DPST-14-66", "66", "DPT_Value_Stress", "stress (Pa)", "32"},
    {"DPST-14-67", "67", "DPT_Value_Surface_Tension", "surface tension (N/m)", "32"},
    {"DPST-14-68", "68", "DPT_Value_Common_Temperature", "temperature (C)", "32"},
    {"DPST-14-69", "69", "DPT_Value_Absolute_Temperature", "temperature absolute (K)", "32"},
    {"DPST-14-70", "70", "DPT_Value_TemperatureDifference", "temperature difference (K)", "32"},
    {"DPST-14-71", "71", "DPT_Value_Thermal_Capacity", "thermal capacity (J/K)", "32"},
    {"DPST-14-72", "72", "DPT_Value_Thermal_Conductivity", "thermal conductivity (W/mK)", "32"},
    {"DPST-14-73", "73", "DPT_Value_ThermoelectricPower", "thermoelectric power (V/K)", "32"},
    {"DPST-14-74", "74", "DPT_Value_Time", "time (s)", "32"},
    {"DPST-14-75", "75", "DPT_Value_Torque", "torque (Nm)", "32"},
    {"DPST-14-76", "76", "DPT_Value_Volume", "volume (m)", "32"},
    {"DPST-14-77", "77", "DPT_Value_Volume_Flux", "volume flux (m/s)", "32"},
    {"DPST-14-78", "78", "DPT_Value_Weight", "weight (N)", "32"},
    {"DPST-14-79", "79", "DPT_Value_Work", "work (J)", "32"},
    {"DPST-14-1200", "1200", "DPT_Volume_Flux_Meter", "volume flux for meters (m/h)", "32"},
    {"DPST-14-1201", "1201", "DPT_Volume_Flux_ls", "volume flux for meters (1/ls)", "32"},
    {"DPT-15", "15", "15.xxx", "entrance access", "32"},
    {"DPST-15-0", "0", "DPT_Access_Data", "entrance access", "32"},
    {"DPT-16", "16", "16.xxx", "character string", "112"},
    {"DPST-16-0", "0", "DPT_String_ASCII", "Character String (ASCII)", "112"},
    {"DPST-16-1", "1", "DPT_String_8859_1", "Character String (ISO 8859-1)", "112"},
    {"DPT-17", "17", "17.xxx", "scene number", "8"},
    {"DPST-17-1", "1", "DPT_SceneNumber", "scene number", "8"},
    {"DPT-18", "18", "18.xxx", "scene control", "8"},
    {"DPST-18-1", "1", "DPT_SceneControl", "scene control", "8"},
    {"DPT-19", "19", "19.xxx", "Date Time", "64"},
    {"DPST-19-1", "1", "DPT_DateTime", "date time", "64"},
    {"DPT-20", "20", "20.xxx", "1-byte", "8"},
    {"DPST-20-1", "1", "DPT_SCLOMode", "SCLO mode", "8"},
    {"DPST-20-2", "2", "DPT_BuildingMode", "building mode", "8"},
    {"DPST-20-3", "3", "DPT_OccMode", "occupied", "8"},
    {"DPST-20-4", "4", "DPT_Priority", "priority", "8"},
    {"DPST-20-5", "5", "DPT_LightApplicationMode", "light application mode", "8"},
    {"DPST-20-6", "6", "DPT_ApplicationArea", "light application area", "8"},
    {"DPST-20-7", "7", "DPT_AlarmClassType", "alarm class", "8"},
    {"DPST-20-8", "8", "DPT_PSUMode", "PSU mode", "8"},
    {"DPST-20-11", "11", "DPT_ErrorClass_System", "system error class", "8"},
    {"DPST-20-12", "12", "DPT_ErrorClass_HVAC", "HVAC error class", "8"},
    {"DPST-20-13", "13", "DPT_Time_Delay", "time delay", "8"},
    {"DPST-20-14", "14", "DPT_Beaufort_Wind_Force_Scale", "wind force scale (0..12)", "8"},
    {"DPST-20-17", "17", "DPT_SensorSelect", "sensor mode", "8"},
    {"DPST-20-20", "20", "DPT_ActuatorConnectType", "actuator connect type", "8"},
    {"DPST-20-21", "21", "DPT_Cloud_Cover", "cloud cover", "8"},
    {"DPST-20-22", "22", "DPT_PowerReturnMode", "power return mode", "8"},
    {"DPST-20-100", "100", "DPT_FuelType", "fuel type", "8"},
    {"DPST-20-101", "101", "DPT_BurnerType", "burner type", "8"},
    {"DPST-20-102", "102", "DPT_HVACMode", "HVAC mode", "8"},
    {"DPST-20-103", "103", "DPT_DHWMode", "DHW mode", "8"},
    {"DPST-20-104", "104", "DPT_LoadPriority", "load priority", "8"},
    {"DPST-20-105", "105", "DPT_HVACContrMode", "HVAC control mode", "8"},
    {"DPST-20-106", "106", "DPT_HVACEmergMode", "HVAC emergency mode", "8"},
    {"DPST-20-107", "107", "DPT_ChangeoverMode", "changeover mode", "8"},
    {"DPST-20-108", "108", "DPT_ValveMode", "valve mode", "8"},
    {"DPST-20-109", "109", "DPT_DamperMode", "damper mode", "8"},
    {"DPST-20-110", "110", "DPT_HeaterMode", "heater mode", "8"},
    {"DPST-20-111", "111", "DPT_FanMode", "fan mode", "8"},
    {"DPST-20-112", "112", "DPT_MasterSlaveMode", "master/slave mode", "8"},
    {"DPST-20-113", "113", "DPT_StatusRoomSetp", "status room setpoint", "8"},
    {"DPST-20-114", "114", "DPT_Metering_DeviceType", "metering device type", "8"},
    {"DPST-20-115", "115", "DPT_HumDehumMode", "hum dehum mode", "8"},
    {"DPST-20-116", "116", "DPT_EnableHCStage", "enable H/C stage", "8"},
    {"DPST-20-120", "120", "DPT_ADAType", "ADA type", "8"},
    {"DPST-20-121", "121", "DPT_BackupMode", "backup mode", "8"},
    {"DPST-20-122", "122", "DPT_StartSynchronization", "start syncronization type", "8"},
    {"DPST-20-600", "600", "DPT_Behaviour_Lock_Unlock", "behavior lock/unlock", "8"},
    {"DPST-20-601", "601", "DPT_Behaviour_Bus_Power_Up_Down", "behavior bus power up/down", "8"},
    {"DPST-20-602", "602", "DPT_DALI_Fade_Time", "dali fade time", "8"},
    {"DPST-20-603", "603", "DPT_BlinkingMode", "blink mode", "8"},
    {"DPST-20-604", "604", "DPT_LightControlMode", "light control mode", "8"},
    {"DPST-20-605", "605", "DPT_SwitchPBModel", "PB switch mode", "8"},
    {"DPST-20-606", "606", "DPT_PBAction", "PB action mode", "8"},
    {"DPST-20-607", "607", "DPT_DimmPBModel", "PB dimm mode", "8"},
    {"DPST-20-608", "608", "DPT_SwitchOnMode", "switch on mode", "8"},
    {"DPST-20-609", "609", "DPT_LoadTypeSet", "load type", "8"},
    {"DPST-20-610", "610", "DPT_LoadTypeDetected", "load type detection", "8"},
    {"DPST-20-611", "611", "DPT_Converter_Test_Control", "converter test control", "8"},
    {"DPST-20-801", "801", "DPT_SABExcept-Behaviour", "SAB except behavior", "8"},
    {"DPST-20-802", "802", "DPT_SABBehaviour_Lock_Unlock", "SAB behavior on lock/unlock", "8"},
    {"DPST-20-803", "803", "DPT_SSSBMode", "SSSB mode", "8"},
    {"DPST-20-804", "804", "DPT_BlindsControlMode", "blinds control mode", "8"},
    {"DPST-20-1000", "1000", "DPT_CommMode", "communication mode", "8"},
    {"DPST-20-1001", "1001", "DPT_AddInfoTypes", "additional information type", "8"},
    {"DPST-20-1002", "1002", "DPT_RF_ModeSelect", "RF mode selection", "8"},
    {"DPST-20-1003", "1003", "DPT_RF_FilterSelect", "RF filter mode selection", "8"},
    {"DPT-21", "21", "21.xxx", "8-bit set", "8"},
    {"DPST-21-1", "1", "DPT_StatusGen", "general status", "8"},
    {"DPST-21-2", "2", "DPT_Device_Control", "device control", "8"},
    {"DPST-21-100", "100", "DPT_ForceSign", "forcing signal", "8"},
    {"DPST-21-101", "101", "DPT_ForceSignCool", "forcing signal cool", "8"},
    {"DPST-21-102", "102", "DPT_StatusRHC", "room heating controller status", "8"},
    {"DPST-21-103", "103", "DPT_StatusSDHWC", "solar DHW controller status", "8"},
    {"DPST-21-104", "104", "DPT_FuelTypeSet", "fuel type set", "8"},
    {"DPST-21-105", "105", "DPT_StatusRCC", "room cooling controller status", "8"},
    {"DPST-21-106", "106", "DPT_StatusAHU", "ventilation controller status", "8"},
    {"DPST-21-107", "107", "DPT_CombinedStatus_RTSM", "combined status RTSM", "8"},
    {"DPST-21-601", "601", "DPT_LightActuatorErrorInfo", "lighting actuator error information", "8"},
    {"DPST-21-1000", "1000", "DPT_RF_ModeInfo", "RF communication mode info", "8"},
    {"DPST-21-1001", "1001", "DPT_RF_FilterInfo", "cEMI server supported RF filtering modes", "8"},
    {"DPST-21-1010", "1010", "DPT_Channel_Activation_8", "channel activation for 8 channels", "8"},
    {"DPT-22", "22", "22.xxx", "16-bit set", "16"},
    {"DPST-22-100", "100", "DPT_StatusDHWC", "DHW controller status", "16"},
    {"DPST-22-101", "101", "DPT_StatusRHCC", "RHCC status", "16"},
    {"DPST-22-102", "102", "DPT_CombinedStatus_HVA", "combined status HVA", "16"},
    {"DPST-22-103", "103", "DPT_CombinedStatus_RTC", "combined status RTC", "16"},
    {"DPST-22-1000", "1000", "DPT_Media", "media", "16"},
    {"DPST-22-1010", "1010", "DPT_Channel_Activation_16", "channel activation for 16 channels", "16"},
    {"DPT-23", "23", "23.xxx", "2-bit set", "2"},
    {"DPST-23-1", "1", "DPT_OnOffAction", "on/off action", "2"},
    {"DPST-23-2", "2", "DPT_Alarm_Reaction", "alarm reaction", "2"},
    {"DPST-23-3", "3", "DPT_UpDown_Action", "up/down action", "2"},
    {"DPST-23-102", "102", "DPT_HVAC_PB_Action", "HVAC push button action", "2"},
    {"DPT-25", "25", "25.xxx", "2-nibble set", "8"},
    {"DPST-25-1000", "1000", "DPT_DoubleNibble", "busy/nak repetitions", "8"},
    {"DPT-26", "26", "26.xxx", "8-bit set", "8"},
    {"DPST-26-1", "1", "DPT_SceneInfo", "scene information", "8"},
    {"DPT-27", "27", "27.xxx", "32-bit set", "32"},
    {"DPST-27-1", "1", "DPT_CombinedInfoOnOff", "bit-combined info on/off", "32"},
    {"DPT-29", "29", "29.xxx", "electrical energy", "64"},
    {"DPST-29-10", "10", "DPT_ActiveEnergy_V64", "active energy (Wh)", "64"},
    {"DPST-29-11", "11", "DPT_ApparantEnergy_V64", "apparant energy (VAh)", "64"},
    {"DPST-29-12", "12", "DPT_ReactiveEnergy_V64", "reactive energy (VARh)", "64"},
    {"DPT-30", "30", "30.xxx", "24 times channel activation", "24"},
    {"DPST-30-1010", "1010", "DPT_Channel_Activation_24", "activation state 0..23", "24"},
    {"DPT-206", "206", "206.xxx", "16-bit unsigned value & 8-bit enum", "24"},
    {"DPST-206-100", "100", "DPT_HVACModeNext", "time delay & HVAC mode", "24"},
    {"DPST-206-102", "102", "DPT_DHWModeNext", "time delay & DHW mode", "24"},
    {"DPST-206-104", "104", "DPT_OccModeNext", "time delay & occupancy mode", "24"},
    {"DPST-206-105", "105", "DPT_BuildingModeNext", "time delay & building mode", "24"},
    {"DPT-217", "217", "217.xxx", "datapoint type version", "16"},
    {"DPST-217-1", "1", "DPT_Version", "DPT version", "16"},
    {"DPT-219", "219", "219.xxx", "alarm info", "48"},
    {"DPST-219-1", "1", "DPT_AlarmInfo", "alarm info", "48"},
    {"DPT-222", "222", "222.xxx", "3x 2-byte float value", "48"},
    {"DPST-222-100", "100", "DPT_TempRoomSetpSetF16[3]", "room temperature setpoint", "48"},
    {"DPST-222-101", "101", "DPT_TempRoomSetpSetShiftF16[3]", "room temperature setpoint shift", "48"},
    {"DPT-225", "225", "225.xxx", "scaling speed", "24"},
    {"DPST-225-1", "1", "Scaling speed", "scaling speed", "24"},
    {"DPST-225-2", "2", "Scaling step time", "scaling step time", "24"},
    {"DPT-229", "229", "229.xxx", "4-1-1 byte combined information", "48"},
    {"DPST-229-1", "1", "DPT_MeteringValue", "metering value (value,encoding,cmd)", "48"},
    {"DPT-230", "230", "230.xxx", "MBus address", "64"},
    {"DPST-230-1000", "1000", "DPT_MBus_Address", "MBus address", "64"},
    {"DPT-232", "232", "232.xxx", "3-byte colour RGB", "24"},
    {"DPST-232-600", "600", "DPT_Colour_RGB", "RGB value 3x(0..255)", "24"},
    {"DPT-234", "234", "234.xxx", "language code ISO 639-1", "16"},
    {"DPST-234-1", "1", "DPT_LanguageCodeAlpha2_ASCII", "language code (ASCII)", "16"},
    {"DPT-235", "235", "235.xxx", "Signed value with classification and validity", "48"},
    {"DPST-235-1", "1", "DPT_Tariff_ActiveEnergy", "electrical energy with tariff", "48"},
    {"DPT-236", "236", "236.xxx", "Prioritised Mode Control", "8"},
    {"DPST-236-1", "1", "DPT_Prioritised_Mode_Control", "priority control", "8"},
    {"DPT-237", "237", "237.xxx", "configuration/ diagnostics", "16"},
    {"DPST-237-600", "600", "DPT_DALI_Control_Gear_Diagnostic", "diagnostic value", "16"},
    {"DPT-238", "238", "238.xxx", "configuration/ diagnostics", "8"},
    {"DPST-238-600", "600", "DPT_DALI_Diagnostics", "diagnostic value", "8"},
    {"DPT-240", "240", "240.xxx", "positions", "24"},
    {"DPST-240-800", "800", "DPT_CombinedPosition", "combined position", "24"},
    {"DPT-241", "241", "241.xxx", "status", "32"},
    {"DPST-241-800", "800", "DPT_StatusSAB", "status sunblind & shutter actuator", "32"},
    {"DPT-242", "242", "242.xxx", "status", "48"},
    {"DPST-242-600", "600", "DPT_Colour_xyY", "colour xyY", "48"},
    {"DPT-244", "244", "244.xxx", "Converter Status", "16"},
    {"DPST-244-600", "600", "DPT_Converter_Status", "DALI converter status", "16"},
    {"DPT-245", "245", "245.xxx", "Converter test result", "48"},
    {"DPST-245-600", "600", "Converter Test Result", "DALI converter test result", "48"},
    {"DPT-246", "246", "246.xxx", "Battery Information", "16"},
    {"DPST-246-600", "600", "DPT_Battery_Info", "Battery Information", "16"},
    {"DPT-249", "249", "249.xxx", "brightness colour temperature transition", "48"},
    {"DPST-249-600", "600", "DPT_Brightness_Colour_Temperature_Transition", "brightness colour temperature transition", "48"},
    {"DPT-250", "250", "250.xxx", "status", "24"},
    {"DPST-250-600", "600", "DPT_Brightness_Colour_Temperature_Control", "brightness colour temperature control", "24"},
    {"DPT-251", "251", "251.xxx", "Colour RGBW", "48"},
    {"DPST-251-600", "600", "DPT_Colour_RGBW", "RGBW value 4x(0..100%)", "48"},
    {"DPT-252", "252", "252.xxx", "Relative Control RGBW", "40"},
    {"DPST-252-600", "600", "DPT_Relative_Control_RGBW", "RGBW relative control", "40"},
    {"DPT-254", "254", "254.xxx", "Relative Control RGB", "24"},
    {"DPST-254-600", "600", "DPT_Relative_Control_RGB", "RGB relative control", "24"},
    {"DPT-255", "255", "255.xxx", "F32F32", "64"},
    {"DPST-255-1", "1", "DPT_GeographicalLocation", "geographical location (longitude and latitude) expressed in degrees", "64"},
    {"DPT-275", "275", "275.xxx", "F16F16F16F16", "64"},
    {"DPST-275-100", "100", "DPT_TempRoomSetpSetF16[4]", "Temperature setpoint setting for 4 HVAC Modes", "64"},
    {"DPST-275-101", "101", "DPT_TempRoomSetpSetShiftF16[4]", "Temperature setpoint shift setting for 4 HVAC Modes", "64"},
};

// Build-time checks: every identifier is "DPT-m" or "DPST-m-s" in decimal without leading
// zeros, the identifiers ascend by main and subnumber (so none occurs twice), and each
// subtype follows its own main type.

struct Identifier
{
    bool valid = false;
    bool subtype = false;
    unsigned int main = 0;
    unsigned int sub = 0;
};

/// Reads a decimal number without leading zeros that starts at pos and ends at the end of
/// text or at a '-'; pos moves behind it. False when there is none.
constexpr bool readNumber(std::string_view text, std::size_t& pos, unsigned int& value)
{
    const std::size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        value = value * 10 + static_cast<unsigned int>(text[pos++] - '0');
    const std::size_t digits = pos - start;
    return digits > 0 && digits <= 5 && !(digits > 1 && text[start] == '0');
}

constexpr Identifier parseIdentifier(std::string_view text)
{
    Identifier id;
    std::size_t pos = 0;
    if (text.substr(0, 5) == "DPST-")
    {
        id.subtype = true;
        pos = 5;
    }
    else if (text.substr(0, 4) == "DPT-")
        pos = 4;
    else
        return id;
    if (!readNumber(text, pos, id.main))
        return id;
    if (id.subtype && (pos >= text.size() || text[pos++] != '-' || !readNumber(text, pos, id.sub)))
        return id;
    id.valid = pos == text.size();
    return id;
}

constexpr bool isOrdered()
{
    Identifier previous;
    for (const DatapointTypeRow& row : kDatapointTypes)
    {
        const Identifier id = parseIdentifier(row.id);
        if (!id.valid)
            return false;
        if (!id.subtype && previous.valid && id.main <= previous.main)
            return false;
        if (id.subtype && (!previous.valid || id.main != previous.main || (previous.subtype && id.sub <= previous.sub)))
            return false;
        previous = id;
    }
    return true;
}

static_assert(std::size(kDatapointTypes) == DatapointTypes::Count, "one row per datapoint type");
static_assert(isOrdered(), "datapoint types must be well formed and in ascending main and subnumber");

// The named main-type indices must point at their rows.
struct MainTypeIndex
{
    int index;
    std::string_view id;
};

constexpr MainTypeIndex kMainTypeIndices[] = {
    {DatapointTypes::Dpt1, "DPT-1"},   {DatapointTypes::Dpt2, "DPT-2"},   {DatapointTypes::Dpt3, "DPT-3"},
    {DatapointTypes::Dpt4, "DPT-4"},   {DatapointTypes::Dpt5, "DPT-5"},   {DatapointTypes::Dpt6, "DPT-6"},
    {DatapointTypes::Dpt7, "DPT-7"},   {DatapointTypes::Dpt8, "DPT-8"},   {DatapointTypes::Dpt9, "DPT-9"},
    {DatapointTypes::Dpt10, "DPT-10"}, {DatapointTypes::Dpt11, "DPT-11"}, {DatapointTypes::Dpt12, "DPT-12"},
    {DatapointTypes::Dpt13, "DPT-13"}, {DatapointTypes::Dpt14, "DPT-14"}, {DatapointTypes::Dpt15, "DPT-15"},
    {DatapointTypes::Dpt16, "DPT-16"},
};

constexpr bool mainTypeIndicesMatch()
{
    for (const MainTypeIndex& entry : kMainTypeIndices)
        if (entry.index < 0 || entry.index >= DatapointTypes::Count || kDatapointTypes[entry.index].id != entry.id)
            return false;
    return true;
}

static_assert(mainTypeIndicesMatch(), "a named main-type index does not point at its row");

} // namespace

CodeSpan<DatapointTypeRow> DatapointTypeTable::rows()
{
    return kDatapointTypes;
}

const DatapointTypeRow* DatapointTypeTable::find(int index)
{
    if (index < 0 || index >= DatapointTypes::Count)
        return nullptr;
    return &kDatapointTypes[index];
}

} // namespace knx
} // namespace tarvo
