uniform sampler2D texA;
uniform float L0;
uniform float L1;

void main()
{
    vec4 c = texture2D(texA, gl_TexCoord[0].st);
    float l = luminance(c.rgb);
    float w = L0 == L1 ? (l > L0 ? 1.0 : 0.0) : smoothstep(L0, L1, l);
    gl_FragColor = toTarget(vec4(c.rgb * w, w));
}
