uniform sampler2D texA;
uniform sampler2D texB;
uniform float opacity;

void main()
{
    vec4 a = texture2D(texA, gl_TexCoord[0].st);
    a.a *= opacity;
    gl_FragColor = toTarget(blendMatte(a, texture2D(texB, gl_TexCoord[0].st)));
}
