uniform sampler2D texA;
uniform float x[8];
uniform float y[22];
uniform float outSlope;
uniform int count;

float bezier(float c0, float c1, float c2, float c3, float t)
{
    float a = mix(c0, c1, t), b = mix(c1, c2, t), c = mix(c2, c3, t);
    float d = mix(a, b, t), e = mix(b, c, t);
    return mix(d, e, t);
}

float curve(float v)
{
    if (v <= x[0])
        return y[0];
    for (int i = 1; i < 8; ++i) {
        if (i >= count)
            break;
        if (v < x[i]) {
            float t = (v - x[i - 1]) / (x[i] - x[i - 1]);
            int k = 3 * (i - 1);
            return bezier(y[k], y[k + 1], y[k + 2], y[k + 3], t);
        }
    }
    return (v - x[count - 1]) * outSlope + y[3 * (count - 1)];
}

void main()
{
    vec4 c = texture2D(texA, gl_TexCoord[0].st);
    gl_FragColor = vec4(curve(c.r), curve(c.g), curve(c.b), c.a);
}
