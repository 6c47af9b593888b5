#version 120
uniform sampler2D img;
uniform float gamma;
uniform float brightness;
uniform int uvPosition;
varying vec2 uv;
void main()
{
    float u = 1.0 - uv.x;
    float v = uv.y;
    if (uvPosition == 1) v = v * 0.5;
    else if (uvPosition == 2) v = v * 0.5 + 0.5;
    else if (uvPosition == 3) u = u * 0.5;
    else if (uvPosition == 4) u = u * 0.5 + 0.5;
    gl_FragColor = pow(brightness * texture2D(img, vec2(u, v)), vec4(1.0) / gamma);
}
