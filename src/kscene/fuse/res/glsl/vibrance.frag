uniform sampler2D texA;
uniform float dsat;
uniform float dvib;

void main()
{
    vec4 c = texture2D(texA, gl_TexCoord[0].st);
    float s = saturation(c.rgb);
    float gain = dvib > 0.0 ? (1.0 + dsat) * (1.0 + dvib * pow2(1.0 - s)) : 1.0 + dsat + dvib * pow2(s) * 0.5;
    float a = max(0.0, gain);
    float g = luminance(c.rgb);
    vec3 rgb = max(vec3(0.0), (c.rgb - g) * a + g);
    gl_FragColor = toTarget(vec4(max(rgb, vec3(0.0)), c.a));
}
