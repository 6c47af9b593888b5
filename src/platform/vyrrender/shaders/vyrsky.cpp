/*
 * Works out where the sun stands for a date, time and place, and paints a lat-long image of the
 * clear sky around it. computeSun turns the angles from solarPosition into the unit vector m_sun,
 * setSunDirection replaces that vector by hand, and fill derives one SkyState from it that all
 * rows share. A changed date, time or place shows only after computeSun runs again, while
 * turbidity, scale and ground colour are read at each fill.
 */
#include "vyrrender/shaders/vyrsky.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "vyrrender/core/vyrtsan.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenestate.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// Julian day of a Gregorian calendar date at `hours` universal time.
double julianDay(int year, int month, int day, double hours)
{
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // last. Noon on 1 January 2000 becomes month 13 of 1999 and gives 2451545.0, the epoch
    // solarPosition subtracts. Hours below 0 or above 24 simply carry into the neighbouring day.
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    const int a = int(std::floor(year / 100.0));
    const int b = 2 - a + int(std::floor(a / 4.0));
    return std::floor(365.25 * (year + 4716)) + std::floor(30.6001 * (month + 1)) + day + b - 1524.5 +
           hours / 24.0;
}

// Mean refraction of the NOAA calculator, degrees, for a true elevation.
double refraction(double elevation)
{
    if (elevation > 85.0)
        return 0.0;
    // The branches give arc seconds, hence the final division by 3600; at elevation 0 the result
    // is 1735 / 3600, about 0.48 degrees. The polynomial covers the span around the horizon, where
    // dividing by the tangent would blow up.
    const double te = std::tan(elevation * kDeg);
    double r;
    if (elevation > 5.0)
        r = 58.1 / te - 0.07 / (te * te * te) + 0.000086 / std::pow(te, 5.0);
    else if (elevation > -0.575)
        r = 1735.0 + elevation * (-518.2 + elevation * (103.4 + elevation * (-12.79 + elevation * 0.711)));
    else
        r = -20.774 / te;
    return r / 3600.0;
}

// Relative sky brightness at zenith angle theta and angle gamma from the sun, both in radians. The
// floor on the cosine keeps b / ct finite at the horizon.
struct Perez {
    double a, b, c, d, e;
    double operator()(double theta, double gamma) const
    {
        const double ct = std::max(std::cos(theta), 1e-3);
        const double cg = std::cos(gamma);
        return (1.0 + a * std::exp(b / ct)) * (1.0 + c * std::exp(d * gamma) + e * cg * cg);
    }
};

// Zenith values and distribution coefficients of one sky state.
struct SkyState {
    Perez fY, fx, fy;
    double zY = 0, zx = 0, zy = 0;
    // Perez values at the zenith; dividing by them makes the sky there equal zY, zx and zy.
    double normY = 1, normx = 1, normy = 1;
    double sunTheta = 0;
    double sun[3] = {0, 0, 1};   // image frame, z up
    // Stays zero when the sun is too low, which fill takes as the sign to draw no disc.
    double sunRgb[3] = {0, 0, 0};
    double sunRadius = 0;
    double fade = 1;             // twilight fade of the sky below the horizon
};

SkyState makeState(const vyrSky &sky, const double engineSun[3])
{
    SkyState s;
    // The floor of 1 also keeps the aerosol factor beta below from turning negative: at t = 1 it
    // is just 0.00022.
    const double t = std::max(1.0, double(sky.turbidity));
    // Engine frame (y up, east +x, north -z) to the image frame (z up).
    const double az = -std::atan2(engineSun[2], -engineSun[0]);
    // Rounding can push the component slightly past 1, where asin would give NaN.
    const double el = std::asin(std::clamp(engineSun[1], -1.0, 1.0));
    s.sun[0] = std::cos(az) * std::cos(el);
    s.sun[1] = std::sin(az) * std::cos(el);
    s.sun[2] = std::sin(el);
    // The model holds for a sun above the horizon; below it the sky keeps the
    // horizon state and fades out through civil twilight.
    s.sunTheta = std::min(kPi / 2 - el, kPi / 2 - 0.01);
    // The fade is linear over six degrees, so a sun 3 degrees below the horizon leaves half the
    // brightness.
    s.fade = el >= 0 ? 1.0 : std::max(0.0, 1.0 + el / (6.0 * kDeg));

    s.fY = {0.1787 * t - 1.4630, -0.3554 * t + 0.4275, -0.0227 * t + 5.3251, 0.1206 * t - 2.5771,
            -0.0670 * t + 0.3703};
    s.fx = {-0.0193 * t - 0.2592, -0.0665 * t + 0.0008, -0.0004 * t + 0.2125, -0.0641 * t - 0.8989,
            -0.0033 * t + 0.0452};
    s.fy = {-0.0167 * t - 0.2608, -0.0950 * t + 0.0092, -0.0079 * t + 0.2102, -0.0441 * t - 1.6537,
            -0.0109 * t + 0.0529};
    const double th = s.sunTheta;
    const double th2 = th * th, th3 = th2 * th;
    const double chi = (4.0 / 9.0 - t / 120.0) * (kPi - 2.0 * th);
    // The fit goes negative for a low sun in thick haze, about -1.5 at turbidity 20 with the sun
    // on the horizon, so it is cut at 0.
    s.zY = std::max(0.0, (4.0453 * t - 4.9710) * std::tan(chi) - 0.2155 * t + 2.4192);
    s.zx = t * t * (0.00166 * th3 - 0.00375 * th2 + 0.00209 * th) +
           t * (-0.02903 * th3 + 0.06377 * th2 - 0.03202 * th + 0.00394) +
           (0.11693 * th3 - 0.21196 * th2 + 0.06052 * th + 0.25886);
    s.zy = t * t * (0.00275 * th3 - 0.00610 * th2 + 0.00317 * th) +
           t * (-0.04214 * th3 + 0.08970 * th2 - 0.04153 * th + 0.00516) +
           (0.15346 * th3 - 0.26756 * th2 + 0.06670 * th + 0.26688);
    s.normY = s.fY(0.0, th);
    s.normx = s.fx(0.0, th);
    s.normy = s.fy(0.0, th);

    // Sun disc: extraterrestrial luminance attenuated by Rayleigh and aerosol
    // scattering along the relative air mass (Preetham et al., appendix).
    if (el > -0.01) {
        // Capping at 90 degrees lets a sun just under the horizon use the horizon's air mass,
        // about 36.5 against about 1 overhead.
        const double zenDeg = std::min(90.0, (kPi / 2 - el) / kDeg);
        const double mass = 1.0 / (std::cos(zenDeg * kDeg) + 0.15 * std::pow(93.885 - zenDeg, -1.253));
        const double beta = 0.04608 * t - 0.04586;
        const double lambda[3] = {0.65, 0.57, 0.475};
        for (int c = 0; c < 3; ++c) {
            // Wavelengths are in micrometres, in red, green, blue order. The steep power dims blue
            // most: tauR is about 0.05 for red and 0.18 for blue, so the disc reddens as the air
            // mass grows.
            const double tauR = 0.008735 * std::pow(lambda[c], -4.08);
            const double tauA = beta * std::pow(lambda[c], -1.3);
            s.sunRgb[c] = 1.6e6 * std::exp(-mass * (tauR + tauA));
        }
    }
    s.sunRadius = 0.004654 * std::clamp(double(sky.sunSizeMultiplier), 1e-5, 100.0);
    return s;
}

void xyYToRgb(double x, double y, double Y, float out[3])
{
    // A vanishing y would divide by zero below, so it yields black. Colours outside the RGB gamut
    // have their negative channels cut to 0.
    if (y <= 1e-6) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const double X = x / y * Y, Z = (1.0 - x - y) / y * Y;
    const double r = 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z;
    const double g = -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z;
    const double b = 0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z;
    out[0] = float(std::max(0.0, r));
    out[1] = float(std::max(0.0, g));
    out[2] = float(std::max(0.0, b));
}

} // namespace

std::mutex &vyr_sky_mutex()
{
    // One mutex serves all scenes; it is built on the first call.
    static std::mutex mutex;
    return mutex;
}

void vyrSky::solarPosition(double &elevationDeg, double &compassAzimuthDeg) const
{
    // The default longitude -117.27 gives zone -8, so 15.9 h local time is 23.9 h universal time.
    const double zone = std::round(double(longitude) / 15.0);
    const double hours = std::clamp(double(time), 0.0, 24.0);
    const double jd = julianDay(year, month, day, hours - zone);
    const double t = (jd - 2451545.0) / 36525.0;

    const double l0 = std::fmod(280.46646 + t * (36000.76983 + 0.0003032 * t), 360.0);
    const double m = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    const double e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double c = std::sin(m * kDeg) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                     std::sin(2 * m * kDeg) * (0.019993 - 0.000101 * t) + std::sin(3 * m * kDeg) * 0.000289;
    const double omega = 125.04 - 1934.136 * t;
    const double lambda = l0 + c - 0.00569 - 0.00478 * std::sin(omega * kDeg);
    const double eps0 = 23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0;
    const double eps = eps0 + 0.00256 * std::cos(omega * kDeg);
    // The declination is in radians, unlike the angles in degrees it is built from.
    const double decl = std::asin(std::sin(eps * kDeg) * std::sin(lambda * kDeg));

    const double y = std::pow(std::tan(eps * kDeg / 2), 2);
    const double l0r = l0 * kDeg, mr = m * kDeg;
    const double eqTime = 4.0 / kDeg *
                          (y * std::sin(2 * l0r) - 2 * e * std::sin(mr) + 4 * e * y * std::sin(mr) * std::cos(2 * l0r) -
                           0.5 * y * y * std::sin(4 * l0r) - 1.25 * e * e * std::sin(2 * mr));
    // Corrects clock time to solar time in minutes, at four minutes per degree of longitude. The
    // default place gains -469.08 + 480 = 10.92 minutes before the equation of time. fmod keeps
    // the sign, hence the wrap that follows.
    double solarMinutes = std::fmod(hours * 60.0 + eqTime + 4.0 * longitude - 60.0 * zone, 1440.0);
    if (solarMinutes < 0)
        solarMinutes += 1440.0;
    // Zero at solar noon (720 / 4 - 180), negative in the morning.
    const double hourAngle = (solarMinutes / 4.0 - 180.0) * kDeg;

    const double lat = double(std::clamp(latitude, -90.0f, 90.0f)) * kDeg;
    const double cosZen = std::clamp(std::sin(lat) * std::sin(decl) + std::cos(lat) * std::cos(decl) * std::cos(hourAngle),
                                     -1.0, 1.0);
    const double elevation = 90.0 - std::acos(cosZen) / kDeg;
    elevationDeg = elevation + refraction(elevation);
    // atan2 measures from south, and adding 180 makes it a compass angle: a noon sun due south
    // gives 0 + 180. The last step folds 360 back to 0.
    const double az = std::atan2(std::sin(hourAngle),
                                 std::cos(hourAngle) * std::sin(lat) - std::tan(decl) * std::cos(lat)) / kDeg + 180.0;
    compassAzimuthDeg = std::fmod(az + 360.0, 360.0);
}

void vyrSky::computeSun()
{
    double el, az;
    solarPosition(el, az);
    const double ce = std::cos(el * kDeg);
    m_sun[0] = std::sin(az * kDeg) * ce;
    m_sun[1] = std::sin(el * kDeg);
    m_sun[2] = -std::cos(az * kDeg) * ce;
}

void vyrSky::sunDirection(double out[3]) const
{
    out[0] = m_sun[0];
    out[1] = m_sun[1];
    out[2] = m_sun[2];
}

void vyrSky::setSunDirection(const double direction[3])
{
    double d[3] = {direction[0], -direction[1], -direction[2]};
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A zero or NaN vector is ignored and the previous sun stays.
    if (!(l > 0))
        return;
    for (int i = 0; i < 3; ++i)
        m_sun[i] = d[i] / l;
}

void vyrSky::fill(vyrScene *, float *rgb, int32_t width, int32_t height) const
{
    if (!rgb || width < 1 || height < 1)
        return;
    const SkyState s = makeState(*this, m_sun);
    const double scale = double(skyConstant) * s.fade;
    // A sun smaller than a pixel is widened to one and dimmed to keep its power.
    const double pixelAngle = std::max(2 * kPi / width, kPi / height);
    // At 512 x 256 a pixel spans 0.01227 rad, so the default radius 0.004654 widens to 0.0092 and
    // the disc is dimmed to about 0.26.
    const double discRadius = std::max(s.sunRadius, 0.75 * pixelAngle);
    const double discScale = (s.sunRadius / discRadius) * (s.sunRadius / discRadius) * double(skyConstant) /
                             std::max(1e-10, double(sunSizeMultiplier) * double(sunSizeMultiplier));
    const double edge = 0.5 * pixelAngle;

    const auto rowsBody = [&](const tbb::blocked_range<int32_t> &rows) {
        for (int32_t yy = rows.begin(); yy < rows.end(); ++yy) {
            const double in = (0.5 - (yy + 0.5) / height) * kPi;
            const double ci = std::cos(in), si = std::sin(in);
            float *out = rgb + size_t(yy) * size_t(width) * 3;
            for (int32_t x = 0; x < width; ++x, out += 3) {
                // The ground colour is written as given, without scale or fade, and it hides any
                // part of the disc below the horizon.
                if (in < 0) {
                    out[0] = groundColor[0];
                    out[1] = groundColor[1];
                    out[2] = groundColor[2];
                    continue;
                }
                const double az = ((x + 0.5) / width - 0.5) * 2 * kPi;
                const double p[3] = {std::cos(az) * ci, std::sin(az) * ci, si};
                const double cg = std::clamp(p[0] * s.sun[0] + p[1] * s.sun[1] + p[2] * s.sun[2], -1.0, 1.0);
                const double gamma = std::acos(cg);
                const double theta = kPi / 2 - in;
                // Only the luminance is scaled, so fading leaves the hue unchanged.
                const double Y = s.zY * s.fY(theta, gamma) / s.normY * scale;
                const double cx = s.zx * s.fx(theta, gamma) / s.normx;
                const double cy = s.zy * s.fy(theta, gamma) / s.normy;
                xyYToRgb(cx, cy, Y, out);
                if (gamma < discRadius + edge && s.sunRgb[0] > 0) {
                    // Coverage falls from 1 to 0 across one pixel and is 0.5 at the disc radius.
                    // The radius is at least 0.75 of a pixel, so the centre gets full weight.
                    const double w = std::clamp((discRadius + edge - gamma) / (2 * edge), 0.0, 1.0);
                    for (int c = 0; c < 3; ++c)
                        out[c] += float(s.sunRgb[c] * discScale * w);
                }
            }
        }
    };
    // Each row writes only its own stretch of rgb and reads shared constants, so rows may run in
    // any order.
    vyrTsan_loop(rowsBody,
                 [&](const auto &ordered) { tbb::parallel_for(tbb::blocked_range<int32_t>(0, height), ordered); });
}

vyrSky *vyr_get_sky(vyrScene *scene)
{
    if (!scene)
        return nullptr;
    // Held over both the test and the creation, so two first callers cannot make two skies.
    std::lock_guard<std::mutex> lock(scene->state->skyMutex);
    if (!scene->state->sky) {
        auto sky = std::make_shared<vyrSky>();
        // A new sky's sun points straight up until this call matches it to the default date and
        // place.
        sky->computeSun();
        scene->state->sky = sky;
    }
    // The scene state keeps ownership, so callers must not delete the pointer or use it after the
    // scene is gone.
    return scene->state->sky.get();
}
