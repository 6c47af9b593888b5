#version 120
uniform mat4 matrix;
uniform vec2 pixelScale;
uniform vec2 uvScale;
uniform bool drawBorder;
varying vec2 uv;
float distToLine(vec2 a, vec2 b, vec2 q)
{
    vec2 d = b - a;
    return dot(normalize(vec2(d.y, -d.x)), a - q);
}
bool inTriangle(vec2 t)
{
    float uOffset = 0.025 * pixelScale.x;
    float vOffset = 0.05 * pixelScale.y;
    vec2 a = vec2(0.5, 1.0 - vOffset);
    vec2 b = vec2(0.5 - uOffset, 1.0 - 2.0 * vOffset);
    vec2 c = vec2(0.5 + uOffset, 1.0 - 2.0 * vOffset);
    vec2 w0 = c - a;
    vec2 w1 = b - a;
    vec2 w2 = t - a;
    float d00 = dot(w0, w0), d01 = dot(w0, w1), d02 = dot(w0, w2), d11 = dot(w1, w1), d12 = dot(w1, w2);
    float inv = 1.0 / (d00 * d11 - d01 * d01);
    float u = (d11 * d02 - d01 * d12) * inv;
    float v = (d00 * d12 - d01 * d02) * inv;
    return u >= 0.0 && v >= 0.0 && u + v < 1.0;
}
void main()
{
    vec2 t = (uv - vec2(0.5)) * uvScale;
    t = (matrix * vec4(t, 0.0, 1.0)).xy + vec2(0.5);
    float ydist = max(distToLine(vec2(1.0, 1.0), vec2(1.0, 0.0), t), distToLine(vec2(0.0, 0.0), vec2(0.0, 1.0), t));
    float xdist = max(distToLine(vec2(0.0, 1.0), vec2(1.0, 1.0), t), distToLine(vec2(1.0, 0.0), vec2(0.0, 0.0), t));
    vec4 colour = vec4(0.5, 0.5, 0.5, 0.1);
    bool closeToX = xdist > -0.01 * pixelScale.x;
    bool closeToY = ydist > -0.01 * pixelScale.y;
    bool inBox = xdist < 0.0 && ydist < 0.0;
    if (((closeToX || closeToY) && inBox && drawBorder) || inTriangle(t))
        colour = vec4(1.0, 0.5, 0.0, 0.5);
    gl_FragColor = colour;
}
