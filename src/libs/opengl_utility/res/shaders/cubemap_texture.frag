#version 120
uniform sampler2D img;
uniform float gamma;
uniform float brightness;
uniform int uvPosition;
uniform int width;
uniform int height;
varying vec2 uv;
float clampX(float x)
{
    float d = 1.0 / (2.0 * float(width));
    return clamp(x, d, 1.0 - d);
}
float clampY(float y)
{
    float d = 1.0 / (2.0 * float(height));
    return clamp(y, d, 1.0 - d);
}
void main()
{
    float v = clampY(uv.y);
    float u = uv.x;
    if (u < 1.5) u = clampX(u);
    else if (u < 3.5) u = 1.0 + clampX(u - 2.0);
    else if (u < 5.5) u = 2.0 + clampX(u - 4.0);
    else if (u < 7.5) u = 3.0 + clampX(u - 6.0);
    else if (u < 9.5) u = 4.0 + clampX(u - 8.0);
    else u = 5.0 + clampX(u - 10.0);
    u = 1.0 - u / 6.0;
    if (uvPosition == 1) v = v * 0.5;
    else if (uvPosition == 2) v = v * 0.5 + 0.5;
    else if (uvPosition == 3) u = u * 0.5;
    else if (uvPosition == 4) u = u * 0.5 + 0.5;
    gl_FragColor = pow(brightness * texture2D(img, vec2(u, v)), vec4(1.0) / gamma);
}
