uniform sampler2D texA;
uniform float x[8];
uniform float y[22];
uniform float outSlope;
uniform int count;

vec3 bezier(vec3 c0, vec3 c1, vec3 c2, vec3 c3, vec3 t)
{
    vec3 a = mix(c0, c1, t), b = mix(c1, c2, t), c = mix(c2, c3, t);
    vec3 d = mix(a, b, t), e = mix(b, c, t);
    return mix(d, e, t);
}

// The segment of the first knot past v, found without indexing the knots
// by a per-pixel value: a software rasteriser runs such an index lane by
// lane, several times slower than the whole rest of the style. Every
// segment is evaluated and the first that holds v is kept.
vec3 curve(vec3 v)
{
    if (count <= 0)
        return v;
    vec3 r = (v - vec3(x[count - 1])) * outSlope + vec3(y[3 * (count - 1)]);
    for (int i = 7; i >= 1; --i) {
        if (i < count) {
            vec3 t = (v - vec3(x[i - 1])) / (x[i] - x[i - 1]);
            vec3 s = bezier(vec3(y[3 * i - 3]), vec3(y[3 * i - 2]), vec3(y[3 * i - 1]), vec3(y[3 * i]), t);
            // Selected, not mixed: a segment not taken may be infinite.
            r = vec3(v.r < x[i] ? s.r : r.r, v.g < x[i] ? s.g : r.g, v.b < x[i] ? s.b : r.b);
        }
    }
    return vec3(v.r <= x[0] ? y[0] : r.r, v.g <= x[0] ? y[0] : r.g, v.b <= x[0] ? y[0] : r.b);
}

void main()
{
    vec4 c = texture2D(texA, gl_TexCoord[0].st);
    gl_FragColor = toTarget(vec4(curve(c.rgb), c.a));
}
