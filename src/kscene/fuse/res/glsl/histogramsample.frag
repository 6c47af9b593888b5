uniform sampler2D texA;
uniform vec2 size;
uniform bool perceptual;

void main()
{
    float l = luminance(texture2D(texA, gl_TexCoord[0].st).rgb);
    if (perceptual)
        l = linearToPerceptual(l);
    gl_FragColor = toTarget(vec4(l, l, l, 1.0));
}
