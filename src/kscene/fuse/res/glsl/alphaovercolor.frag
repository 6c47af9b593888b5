uniform sampler2D texA;
uniform vec4 bottom;
uniform float opacity;

void main()
{
    vec4 a = clamp(texture2D(texA, gl_TexCoord[0].st), 0.0, 1.0);
    a.a *= opacity;
    gl_FragColor = toTarget(blendMatte(a, clamp(bottom, 0.0, 1.0)));
}
