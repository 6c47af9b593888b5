// The scene's sun and sky: the sun's position from date, local standard
// time and place (the NOAA solar-position equations after Meeus,
// "Astronomical Algorithms"), and a clear sky after Preetham, Shirley and
// Smits, "A Practical Analytic Model for Daylight" (SIGGRAPH 1999), with
// turbidity.
//
// Directions of the sun are unit vectors in the engine's frame: y up, east
// +x, north -z. Images are lat-long, top row first: pixel (x, y) of W x H
// lies at azimuth ((x + 0.5)/W - 0.5) x 2 pi and inclination
// (0.5 - (y + 0.5)/H) x pi, direction (cos az cos in, sin az cos in, sin in);
// compass azimuth A (from north through east) shows at image azimuth A - 270
// degrees.
#pragma once

#include <cstdint>

struct vyrScene;

class vyrSky {
public:
    vyrSky() = default;
    virtual ~vyrSky() = default;

    // Fills width x height RGB triples (top row first) with the sky for the
    // current settings; below the horizon the ground colour. scene may be
    // null.
    virtual void fill(vyrScene *scene, float *rgb, int32_t width, int32_t height) const;
    // The direction towards the sun for the current settings.
    virtual void sunDirection(double out[3]) const;
    // Places the sun by hand. The vector is given in the light frame, a half
    // turn about x from the engine frame: (-cos a cos e, sin e, sin a cos e)
    // for image azimuth a and inclination -e.
    virtual void setSunDirection(const double direction[3]);
    // Computes the sun from date, time and place.
    virtual void computeSun();

    // Sun position for the settings: elevation (with mean atmospheric
    // refraction) and compass azimuth, degrees.
    void solarPosition(double &elevationDeg, double &compassAzimuthDeg) const;

    int32_t version = 1;
    float latitude = 33.0f;       // degrees, north positive
    float longitude = -117.27f;   // degrees, east positive
    float reserved[4] = {0, 0, 0, 0};
    int32_t year = 2016;
    int32_t month = 3;
    int32_t day = 14;
    float time = 15.9f;           // hours of local standard time, zone round(longitude / 15)
    float skyConstant = 0.05f;    // scale from kcd/m^2 to image values
    float turbidity = 2.0f;
    float sunSizeMultiplier = 1.0f;
    float groundColor[3] = {0, 0, 0};
    bool enabled = false;

private:
    double m_sun[3] = {0, 1, 0};
};

// The scene's sky, made on first use and deleted with the scene; null for a
// null scene.
vyrSky *vyr_get_sky(vyrScene *scene);

#include <mutex>
// Serialises the writes into a scene's sky and the reads that depend on them
// (settings pushed, then the sun read back).
std::mutex &vyr_sky_mutex();
