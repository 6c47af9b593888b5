uniform sampler2D texA;
uniform bool showClamping;
uniform int channel;
uniform bool showBadPixels;
uniform bool clampToLdr;
uniform float opacity;
uniform bool opaque;

bool bad(float x) { return x != x || x - x != 0.0; }

void main()
{
    vec4 c = texture2D(texA, gl_TexCoord[0].st);
    if (showBadPixels && (bad(c.r) || bad(c.g) || bad(c.b) || bad(c.a)))
        c = vec4(0.0, 1.0, 0.0, 1.0);
    if (channel == 0)
        c = vec4(c.rrr, 1.0);
    else if (channel == 1)
        c = vec4(c.ggg, 1.0);
    else if (channel == 2)
        c = vec4(c.bbb, 1.0);
    else if (channel == 3)
        c = vec4(c.aaa, 1.0);
    if (showClamping) {
        if (redmax(c) > 1.0)
            c = vec4(1.0, 0.0, 0.0, 1.0);
        else if (redmin(c) < 0.0)
            c = vec4(0.0, 0.0, 1.0, 1.0);
    }
    if (clampToLdr)
        c = clampBlack(c);
    if (opaque)
        c.a = 1.0;
    gl_FragColor = toTarget(c);
}
