// Shared by every program of the image-processing graph.

// Where the graph's textures hold half floats, a value past their range
// would be infinity there, and NaN one step on: it stops at the largest they
// hold. A NaN stays one, for the display's bad-pixel view.
const float kHalfMax = 65504.0;
vec4 toTarget(vec4 c)
{
    vec4 r = clamp(c, vec4(-kHalfMax), vec4(kHalfMax));
    return c == c ? r : c;
}
const float kLabD = 6.0 / 29.0;

float saturation(vec3 c)
{
    float hi = max(c.r, max(c.g, c.b));
    float lo = min(c.r, min(c.g, c.b));
    return (hi - lo) / (hi + 1e-5);
}

float pow2(float x) { return x * x; }
float pow4(float x) { float y = x * x; return y * y; }

float luminance(vec3 c) { return dot(c, vec3(0.212671, 0.715160, 0.072169)); }

float hash(vec2 n)
{
    float h = fract(sin(dot(n, vec2(12.9898, 4.1414))) * 43758.5453);
    return mix(0.0001, 0.9999, h);
}

float invNormalCdf(float p)
{
    float x = p < 0.5 ? p : 1.0 - p;
    float t = sqrt(-2.0 * log(x));
    float n = (0.010328 * t + 0.802853) * t + 2.515517;
    float d = ((0.001308 * t + 0.189269) * t + 1.432788) * t + 1.0;
    float s = p < 0.5 ? -1.0 : 1.0;
    return s * (t - n / d);
}

vec3 rgb2xyz(vec3 c)
{
    return vec3(dot(vec3(0.412453, 0.357580, 0.180423), c),
                dot(vec3(0.212671, 0.715160, 0.072169), c),
                dot(vec3(0.019334, 0.119193, 0.950227), c));
}

vec3 xyz2rgb(vec3 c)
{
    return vec3(dot(vec3(3.240479, -1.537150, -0.498535), c),
                dot(vec3(-0.969256, 1.875992, 0.041556), c),
                dot(vec3(0.055648, -0.204043, 1.057311), c));
}

float labShapeCurve(float x)
{
    return x > kLabD * kLabD * kLabD ? pow(x, 1.0 / 3.0) : x / (3.0 * kLabD * kLabD) + 4.0 / 29.0;
}

float labInverseShapeCurve(float t)
{
    return t > kLabD ? t * t * t : 3.0 * kLabD * kLabD * (t - 4.0 / 29.0);
}

float linearToPerceptual(float y)
{
    return 1.16 * labShapeCurve(y) - 0.16;
}

const vec3 kWhite = vec3(0.95047, 1.0, 1.08883);

vec3 rgb2Lab(vec3 c)
{
    vec3 xyz = rgb2xyz(c) / kWhite;
    vec3 f = vec3(labShapeCurve(xyz.x), labShapeCurve(xyz.y), labShapeCurve(xyz.z));
    return vec3(1.16 * f.y - 0.16, 5.0 * (f.x - f.y), 2.0 * (f.y - f.z));
}

vec3 lab2rgb(vec3 c)
{
    float l = (c.x + 0.16) / 1.16;
    vec3 xyz = vec3(labInverseShapeCurve(l + c.y / 5.0), labInverseShapeCurve(l),
                    labInverseShapeCurve(l - c.z / 2.0)) * kWhite;
    return xyz2rgb(xyz);
}

vec4 blendAlpha(vec4 a, vec4 b)
{
    float alpha = a.a + b.a * (1.0 - a.a);
    if (alpha <= 0.0)
        return b;
    return vec4((a.rgb * a.a + b.rgb * b.a * (1.0 - a.a)) / alpha, alpha);
}

vec4 blendMatte(vec4 a, vec4 b)
{
    return vec4(mix(b.rgb, a.rgb, a.a), a.a + b.a * (1.0 - a.a));
}

float redmin(vec4 x) { return min(min(x.r, x.g), min(x.b, x.a)); }
float redmax(vec4 x) { return max(max(x.r, x.g), max(x.b, x.a)); }

vec4 clampBlack(vec4 c) { return max(vec4(0.0), c); }
