#version 120
uniform sampler2D img;
uniform float width;
uniform float height;
uniform vec4 colorIn;
bool anyOn(vec2 st)
{
    return texture2D(img, st + vec2(2.0 * width, 0.0)).x == 1.0 || texture2D(img, st - vec2(2.0 * width, 0.0)).x == 1.0
        || texture2D(img, st + vec2(0.0, 2.0 * height)).x == 1.0 || texture2D(img, st - vec2(0.0, 2.0 * height)).x == 1.0
        || texture2D(img, st + vec2(width, 0.0)).x == 1.0 || texture2D(img, st - vec2(width, 0.0)).x == 1.0
        || texture2D(img, st + vec2(0.0, height)).x == 1.0 || texture2D(img, st - vec2(0.0, height)).x == 1.0;
}
bool allOn(vec2 st)
{
    return texture2D(img, st + vec2(2.0 * width, 0.0)).x == 1.0 && texture2D(img, st - vec2(2.0 * width, 0.0)).x == 1.0
        && texture2D(img, st + vec2(0.0, 2.0 * height)).x == 1.0 && texture2D(img, st - vec2(0.0, 2.0 * height)).x == 1.0
        && texture2D(img, st + vec2(width, 0.0)).x == 1.0 && texture2D(img, st - vec2(width, 0.0)).x == 1.0
        && texture2D(img, st + vec2(0.0, height)).x == 1.0 && texture2D(img, st - vec2(0.0, height)).x == 1.0;
}
void main()
{
    vec2 st = gl_TexCoord[0].st;
    vec4 c = vec4(texture2D(img, st).x);
    if (c.x == 0.0 && st.x != 0.0 && st.y != 0.0) {
        if (anyOn(st))
            c = vec4(1.0);
    } else if (c.x == 1.0) {
        if (allOn(st))
            c = vec4(0.0);
    }
    c = c * colorIn;
    c.w = c.w * c.x;
    gl_FragColor = c;
}
